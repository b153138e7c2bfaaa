#pragma once

#include "ZephraBaseExport.h"

#include <string>

namespace Zephra {

/// A path value that keeps UTF-8 text and converts to the platform's wide form. The library uses it
/// on its way to the operating system; a host has no need to.
class ZEPHRABASE_EXPORT ioPath
{
public:
    /// An empty path.
    ioPath() = default;
    /// Copies the path.
    ioPath(const ioPath&) = default;
    /// Copies the path.
    ioPath& operator=(const ioPath&) = default;
    /// Nothing to release.
    ~ioPath() = default;

    /// Takes @p utf8Path as the new path.
    ioPath& operator=(const char* utf8Path);

    /// Every separator becomes the platform's preferred one: a backslash on Windows, "/" elsewhere.
    ioPath& make_preferred();

    /// The path in the platform's wide form (UTF-16 on Windows, UTF-32 elsewhere).
    std::wstring wstring() const;
    /// The path as UTF-8.
    const std::string& string() const { return m_utf8; }

private:
    std::string m_utf8;
};

} // namespace Zephra
