#include "SwitcherFiles.h"

#include "platform/Platform.h"
#include "platform/PlatformWin32.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

namespace OpenglSwitcher {

namespace {

using Zephra::App::Platform::Handle;

DWORD attributesOf(const NativeString& path)
{
    return GetFileAttributesW(path.c_str());
}

bool identityOf(const NativeString& path, BY_HANDLE_FILE_INFORMATION& info)
{
    Handle handle(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.valid() && GetFileInformationByHandle(handle.get(), &info);
}

bool writeAll(HANDLE file, const char* data, DWORD size)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

NativeString ownDirectory()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size()) {
            NativeString directory, name;
            if (!splitPath(NativeString(buffer.data(), length), directory, name))
                return {};
            return directory;
        }
        buffer.resize(buffer.size() * 2);
    }
}

NativeString joinPath(const NativeString& directory, const NativeString& name)
{
    if (!directory.empty() && (directory.back() == L'\\' || directory.back() == L'/'))
        return directory + name;
    return directory + L"\\" + name;
}

bool splitPath(const NativeString& path, NativeString& directory, NativeString& name)
{
    const auto separator = path.find_last_of(L"\\/");
    if (separator == NativeString::npos)
        return false;
    directory = path.substr(0, separator);
    // A drive root keeps its separator: "C:" alone would mean the drive's current directory.
    if (directory.size() == 2 && directory[1] == L':')
        directory += L'\\';
    name = path.substr(separator + 1);
    return true;
}

bool sameFileName(const NativeString& a, const NativeString& b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool fileNameStartsWith(const NativeString& name, const NativeString& prefix)
{
    return name.size() >= prefix.size() && sameFileName(name.substr(0, prefix.size()), prefix);
}

bool entryExists(const NativeString& path)
{
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

bool isLink(const NativeString& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isPlainFile(const NativeString& path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

bool isSameDirectory(const NativeString& a, const NativeString& b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    if (!identityOf(a, first) || !identityOf(b, second))
        return false;
    return (first.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && first.dwVolumeSerialNumber == second.dwVolumeSerialNumber
        && first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

std::vector<NativeString> entryNames(const NativeString& directory)
{
    std::vector<NativeString> names;
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(joinPath(directory, L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        const NativeString name = data.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool renameEntry(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error)
{
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(from.c_str(), to.c_str(), flags)) {
        error = GetLastError();
        return false;
    }
    return true;
}

bool removeEntry(const NativeString& path, unsigned long& error)
{
    if (!DeleteFileW(path.c_str())) {
        error = GetLastError();
        return false;
    }
    return true;
}

CopyResult copyToNewFile(const NativeString& source, const NativeString& target, std::int64_t maxBytes, unsigned long& error)
{
    // No sharing for writers: nobody can change the source while it is being read.
    Handle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in.valid()) {
        error = GetLastError();
        return CopyResult::SourceRefused;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(in.get(), &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        error = ERROR_INVALID_PARAMETER;
        return CopyResult::SourceRefused;
    }
    const std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > maxBytes) {
        error = ERROR_FILE_TOO_LARGE;
        return CopyResult::SourceTooLarge;
    }
    Handle out(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        error = GetLastError();
        return CopyResult::WriteFailed;
    }
    std::vector<char> buffer(1 << 16);
    std::int64_t total = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = GetLastError();
            return CopyResult::SourceRefused;
        }
        if (got == 0)
            break;
        total += got;
        if (total > maxBytes) {
            error = ERROR_FILE_TOO_LARGE;
            return CopyResult::SourceTooLarge;
        }
        if (!writeAll(out.get(), buffer.data(), got)) {
            error = GetLastError();
            return CopyResult::WriteFailed;
        }
    }
    if (!FlushFileBuffers(out.get()) || !CloseHandle(out.release())) {
        error = GetLastError();
        return CopyResult::WriteFailed;
    }
    return CopyResult::Copied;
}

std::FILE* openLogForAppend(const NativeString& path, std::int64_t truncateAbove)
{
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid())
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return nullptr;
    const std::int64_t size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > truncateAbove && (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file.get())))
        return nullptr;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file.get()), _O_APPEND | _O_WRONLY | _O_BINARY);
    if (fd < 0)
        return nullptr;
    file.release();
    std::FILE* stream = _fdopen(fd, "ab");
    if (!stream)
        _close(fd);
    return stream;
}

unsigned long currentProcessId()
{
    return GetCurrentProcessId();
}

std::string toUtf8(const NativeString& text)
{
    return Zephra::App::Platform::toUtf8(text);
}

std::wstring toWide(const NativeString& text)
{
    return text;
}

NativeString fromUtf8(const std::string& text)
{
    return Zephra::App::Platform::fromUtf8(text);
}

std::string environmentValue(const char* name, bool* isSet)
{
    const std::wstring wideName = Zephra::App::Platform::fromUtf8(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    const bool present = needed > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (isSet)
        *isSet = present;
    if (needed == 0)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    value.resize(length < needed ? length : 0);
    return Zephra::App::Platform::toUtf8(value);
}

} // namespace OpenglSwitcher
