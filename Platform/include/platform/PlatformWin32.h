#pragma once

// Windows-only parts of the platform layer that tests and the switcher program use.

#include "platform/Platform.h"

#include <windows.h>
#include <shellapi.h>

namespace Zephra::App::Platform {

// Owns a kernel handle and closes it at the end of its scope.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        if (valid())
            CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    HANDLE release()
    {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE)
    {
        if (valid())
            CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle;
};

// An open handle to a plain file on a disk: not a pipe or console, folder, reparse point or device.
bool isPlainDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info);

// The final path of an open file or folder, in the "\\?\" form that no later step re-parses; empty
// when it cannot be told.
NativeString finalPathOf(HANDLE handle);

// Fills the record ShellExecuteExW starts the program from; it points into the request, which
// must outlive it.
void fillLaunchRecord(const LaunchRequest& request, SHELLEXECUTEINFOW& record);

} // namespace Zephra::App::Platform
