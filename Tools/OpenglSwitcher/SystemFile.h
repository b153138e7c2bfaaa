#pragma once

// The primitives that each system provides beneath SwitcherFiles.cpp, which writes the capped reads,
// the capped copy and the new-file writes once over them. Only the file layer includes this.

#include <cstddef>
#include <cstdint>

namespace OpenglSwitcher {

// A file that Folder opened as a regular file or created new: a descriptor on Linux, a HANDLE on
// Windows, closed when it goes.
class SystemFile
{
public:
    SystemFile() = default;
    ~SystemFile();
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    // Its size when it was opened; 0 for a file created new.
    std::int64_t size() const { return m_size; }

    // The bytes read, 0 at the end, negative on an error.
    long long read(unsigned char* buffer, std::size_t capacity);
    bool writeAll(const char* data, std::size_t size);
    // Flushes the file to the disk and closes it; false when either fails.
    bool flushAndClose();

private:
    friend class Folder;

    // Takes over a descriptor or handle that Folder opened.
    void adopt(std::intptr_t native, std::int64_t size);

    // The descriptor, or the HANDLE's value; -1 is none on both systems (INVALID_HANDLE_VALUE).
    std::intptr_t m_native = -1;
    std::int64_t m_size = 0;
};

// errno, or GetLastError(), right after a call failed.
unsigned long lastSystemError();

// The code a file over its cap is reported with: EFBIG, or ERROR_FILE_TOO_LARGE.
unsigned long fileTooLargeError();

} // namespace OpenglSwitcher
