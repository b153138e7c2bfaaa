#pragma once

#include "RunSteps.h"
#include "SwitcherFiles.h"
#include "SwitcherLog.h"

#include <cstdint>
#include <optional>

namespace OpenglSwitcher {

// "OpenglSwitcher.release" in the folder: the highest release of a software module installed here,
// below which a module is refused. Written the way the journal is, so that a stop leaves the old
// number or the new one. A missing record counts as release 0.
class ReleaseRecord
{
public:
    ReleaseRecord(Folder& folder, SwitcherLog& log, RunSteps& steps) : m_folder(folder), m_log(log), m_steps(steps) {}

    // The recorded release; none when a record is there but is not a plain file holding exactly
    // what this program writes.
    std::optional<std::uint64_t> read() const;
    // Records release when it is above what is recorded; false, logged, when it cannot be written
    // or the record is not well formed.
    bool raiseTo(std::uint64_t release);
    // A draft that a stopped run left behind.
    void removeDraft();

private:
    Folder& m_folder;
    SwitcherLog& m_log;
    RunSteps& m_steps;
};

} // namespace OpenglSwitcher
