#include "platform/RegularFiles.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace Zephra::App::Platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isPlainFile(DWORD attributes)
{
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

} // namespace

FileKind kindOfFile(const NativeString& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return FileKind::Absent;
    return isPlainFile(attributes) ? FileKind::Regular : FileKind::NotRegular;
}

int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind)
{
    // The reparse point itself is opened, so a link or junction is seen instead of followed.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        kind = FileKind::Absent;
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)
        || !isPlainFile(info.dwFileAttributes)) {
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
    return fd;
}

bool replaceRegularFile(const NativeString& path, const std::string& content, bool durable)
{
    if (kindOfFile(path) == FileKind::NotRegular)
        return false;
    // A fresh name of this process: CREATE_NEW fails on anything planted under it.
    const NativeString temporary = path + L"." + std::to_wstring(GetCurrentProcessId()) + L".new";
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    bool ok = content.empty()
              || (WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr)
                  && written == content.size());
    if (ok && durable)
        ok = FlushFileBuffers(handle) != 0;
    CloseHandle(handle);
    if (!ok || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | (durable ? MOVEFILE_WRITE_THROUGH : 0))) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace Zephra::App::Platform
