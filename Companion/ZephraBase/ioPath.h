#pragma once

#include "ZephraBaseExport.h"

#include <string>

namespace Zephra {

// A path value that keeps UTF-8 text and converts to the platform's wide form.
class ZEPHRABASE_EXPORT ioPath
{
public:
    ioPath() = default;
    ioPath(const ioPath&) = default;
    ioPath& operator=(const ioPath&) = default;
    ~ioPath() = default;

    ioPath& operator=(const char* utf8Path);

    // Every separator becomes the platform's preferred one: a backslash on Windows, "/" elsewhere.
    ioPath& make_preferred();

    std::wstring wstring() const;
    const std::string& string() const { return m_utf8; }

private:
    std::string m_utf8;
};

} // namespace Zephra
