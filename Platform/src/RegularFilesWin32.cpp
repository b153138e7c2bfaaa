#include "platform/RegularFiles.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <string>

namespace Zephra::App::Platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isPlainFile(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The system's text for an error code, with the code itself, as support reads it in a record.
std::string systemErrorText(DWORD code)
{
    char* buffer = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return (text.empty() ? std::string("Windows error") : text) + " (error " + std::to_string(code) + ")";
}

// FILETIME counts 100 ns ticks from 1601.
long long usecsSinceEpoch(const FILETIME& time)
{
    const long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10;
}

// The stamp of an open handle when it is a regular file on disk: no folder, link or device.
bool regularStamp(HANDLE handle, FileStamp* stamp)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) || !isPlainFile(info.dwFileAttributes))
        return false;
    if (stamp) {
        stamp->size = (static_cast<long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        stamp->modifiedUsecs = usecsSinceEpoch(info.ftLastWriteTime);
    }
    return true;
}

} // namespace

FileKind kindOfFile(const NativeString& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Absent;
    return isPlainFile(attributes) ? FileKind::Regular : FileKind::NotRegular;
}

int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind, FileStamp* stamp)
{
    // The reparse point itself is opened, so a link or junction is seen instead of followed.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        kind = FileKind::Absent;
        return -1;
    }
    FileStamp opened;
    if (!regularStamp(handle, &opened)) {
        CloseHandle(handle);
        kind = FileKind::NotRegular;
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (forWriting ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        kind = FileKind::Absent;
        return -1;
    }
    kind = FileKind::Regular;
    if (stamp)
        *stamp = opened;
    return fd;
}

bool replaceFile(const NativeString& path, const std::string& content, bool durable, FileStamp* stamp,
                 std::string* error)
{
    const auto fail = [error](DWORD code) {
        if (error)
            *error = systemErrorText(code);
        return false;
    };
    // A fresh name of this process and moment: CREATE_NEW fails on anything planted under it.
    const NativeString temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-"
                                   + std::to_wstring(GetTickCount64()) + L".new";
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(GetLastError());
    bool written = true;
    for (std::size_t offset = 0; written && offset < content.size();) {
        DWORD put = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - offset, 1u << 30));
        written = WriteFile(handle, content.data() + offset, chunk, &put, nullptr) && put > 0;
        offset += put;
    }
    FileStamp made;
    written = written && (!durable || FlushFileBuffers(handle)) && regularStamp(handle, &made);
    DWORD reason = written ? 0 : GetLastError();
    CloseHandle(handle);
    if (written && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
        written = false;
        reason = GetLastError();
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        return fail(reason);
    }
    if (stamp)
        *stamp = made;
    return true;
}

bool removeFileName(const NativeString& path)
{
    if (DeleteFileW(path.c_str()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace Zephra::App::Platform
