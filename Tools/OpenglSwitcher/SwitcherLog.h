#pragma once

#include "SwitcherFiles.h"

#include <string>

namespace OpenglSwitcher {

// Appends one line per record to "OpenglSwitcher.log" beside the program, and to stderr; the
// file is started afresh once it grows past a few dozen kilobytes. Anything there but a regular
// file leaves stderr alone.
class SwitcherLog
{
public:
    SwitcherLog() = default;
    SwitcherLog(const SwitcherLog&) = delete;
    SwitcherLog& operator=(const SwitcherLog&) = delete;
    ~SwitcherLog();

    void open(Folder& folder);
    void write(const std::string& text);

private:
    void* m_file = nullptr;
};

} // namespace OpenglSwitcher
