#include "SwitcherFiles.h"

#include "platform/Names.h"
#include "platform/Platform.h"
#include "platform/PlatformWin32.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <userenv.h>

#include <fcntl.h>
#include <io.h>

#include <vector>

namespace OpenglSwitcher {

namespace {

using Zephra::App::Platform::finalPathOf;
using Zephra::App::Platform::Handle;
using Zephra::App::Platform::isPlainDiskFile;

// For handles that only read a folder's identity, so that they do not get in the way of others who
// read, write or delete there.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A server must not act with the elevated caller's rights through a name it controls.
constexpr DWORD kNoImpersonation = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

// The file index comes in two 32-bit halves: high 1 and low 5 make 0x100000005. The cast has to
// come before the shift, because shifting a 32-bit value by 32 is undefined.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Joined the same way: high 1 and low 0 are 4294967296 bytes. The low half is unsigned, so its top
// bit does not spread into the upper half.
std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

bool isElevated()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    return !known || elevation.TokenIsElevated != 0;
}

// The size is tested first, so the comparison does not read past the end of a shorter text. Letter
// case is ignored.
bool startsWith(const NativeString& text, const wchar_t* prefix)
{
    const NativeString head(prefix);
    return text.size() >= head.size() && CompareStringOrdinal(text.data(), static_cast<int>(head.size()), head.data(), static_cast<int>(head.size()), TRUE) == CSTR_EQUAL;
}

// Spellings that name something else than a plain path on a drive: UNC and device paths
// ("\\server\share", "\\.\pipe\x", "\\?\..."), alternate data streams ("file:stream"), and names
// that Windows silently shortens (trailing dots or spaces).
bool isPlainDrivePath(const NativeString& path, std::string& reason)
{
    // "C:\a.dll" passes. "\\server\share\a.dll" fails on its first character, and "C:a.dll" on its
    // third, since it depends on the drive's current directory.
    if (path.size() < 3 || !((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) || path[1] != L':'
        || (path[2] != L'\\' && path[2] != L'/')) {
        reason = "not an absolute path on a local drive";
        return false;
    }
    // The search starts behind the drive's own colon, so "C:\a.dll" passes and "C:\a.dll:x" does
    // not.
    if (path.find(L':', 2) != NativeString::npos) {
        reason = "names a stream of a file";
        return false;
    }
    // back() needs a text that is not empty, which the length test above ensures. A separator at
    // the end would leave no file name.
    const wchar_t last = path.back();
    if (last == L'.' || last == L' ' || last == L'\\' || last == L'/') {
        reason = "ends in a dot, a space or a separator";
        return false;
    }
    return true;
}

// The folder path carries the "\\?\" prefix, which turns off the clean-up of paths, so name must
// be a single plain name: "/" or ".." would not be resolved.
NativeString inFolder(const NativeString& folder, const NativeString& name)
{
    return folder + L"\\" + name;
}

// Empty when the path has no separator, which openOwn() takes as a failure.
NativeString parentOf(const NativeString& path)
{
    NativeString directory, name;
    return splitPath(path, directory, name) ? directory : NativeString();
}

} // namespace

struct SourceFile::Handles
{
    SystemFile file;
    HANDLE get() const { return reinterpret_cast<HANDLE>(file.native()); }
};

namespace {

// The final path of the running user's profile folder; empty when it cannot be told.
NativeString userProfileFolder()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = static_cast<DWORD>(buffer.size());
    BOOL found = GetUserProfileDirectoryW(token, buffer.data(), &length);
    if (!found && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(length);
        found = GetUserProfileDirectoryW(token, buffer.data(), &length);
    }
    CloseHandle(token);
    if (!found)
        return {};
    // Compared by its final path, as the module's is, so that a junction on the way to either counts once.
    Handle folder(CreateFileW(buffer.data(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return folder.valid() ? finalPathOf(folder.get()) : NativeString();
}

} // namespace

Folder::OpenResult Folder::openOwn()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return OpenResult::Unknown;
        if (length < buffer.size())
            break;
        buffer.resize(buffer.size() * 2);
    }
    const NativeString launched = parentOf(NativeString(buffer.data(), length));
    // Pinned: held for the whole run without delete sharing, so the folder cannot be renamed or
    // replaced under the program; a junction on the way is resolved here, once.
    if (launched.empty() || !open(launched, true))
        return OpenResult::Unknown;
    return OpenResult::Opened;
}

// The verified copy takes the folder's permissions again, as every module there has them: an empty
// DACL that is no longer protected is the inherited one alone.
bool Folder::makeReadable(const NativeString& name, unsigned long& error)
{
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) {
        error = GetLastError();
        return false;
    }
    NativeString path = inFolder(this->path(), name);
    const DWORD result = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, &empty, nullptr);
    if (result != ERROR_SUCCESS) {
        error = result;
        return false;
    }
    return true;
}

LockResult Folder::lock(int waitMilliseconds)
{
    // Opened without sharing: a second run's open fails until the first run's handle is gone,
    // and the file goes with the last handle, also when a run is killed.
    const NativeString path = inFolder(this->path(), fromUtf8(Zephra::App::Names::SwitcherLock));
    for (int waited = 0;; waited += 50) {
        Handle lock(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (lock.valid()) {
            BY_HANDLE_FILE_INFORMATION info;
            if (!isPlainDiskFile(lock.get(), info))
                return LockResult::Failed;
            m_lock.adopt(reinterpret_cast<std::intptr_t>(lock.release()), 0);
            return LockResult::Locked;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED)
            return LockResult::Failed;
        if (waited >= waitMilliseconds)
            return LockResult::Busy;
        Sleep(50);
    }
}

std::FILE* Folder::openLog(const NativeString& name, std::int64_t truncateAbove)
{
    Handle file(CreateFileW(inFolder(path(), name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!isPlainDiskFile(file.get(), info))
        return nullptr;
    if (sizeOf(info) > truncateAbove && (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER || !SetEndOfFile(file.get())))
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

SourceFile::SourceFile() : m_handles(new Handles) {}
SourceFile::~SourceFile() = default;

bool SourceFile::open(const NativeString& path, std::string& reason)
{
    if (!isPlainDrivePath(path, reason))
        return false;
    // No write sharing: nobody can change the file between the copy and the delete. Delete access,
    // so that the delete goes through this handle and not through the name.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN | kNoImpersonation, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = "cannot be opened (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    m_handles->file.adopt(reinterpret_cast<std::intptr_t>(file), 0);
    BY_HANDLE_FILE_INFORMATION info;
    if (!isPlainDiskFile(m_handles->get(), info)) {
        reason = "not a plain file";
        return false;
    }
    const NativeString finalPath = finalPathOf(m_handles->get());
    if (finalPath.empty() || startsWith(finalPath, L"\\\\?\\UNC\\") || !startsWith(finalPath, L"\\\\?\\")) {
        reason = "not on a local disk";
        return false;
    }
    // Elevated, the program could read what the user who asked may not (files only administrators
    // may read): it takes only that user's own files, the ones under the user's profile folder,
    // where the library keeps its downloads. The elevated token is the same user's.
    if (isElevated()) {
        const NativeString profile = userProfileFolder();
        if (profile.empty() || !startsWith(finalPath, (profile + L"\\").c_str())) {
            reason = "not in the folders of the user who asked (" + toUtf8(profile.empty() ? NativeString(L"unknown") : profile) + ")";
            return false;
        }
    }
    // "\\?\C:\" is the volume root for the drive-type test.
    const NativeString root = finalPath.substr(4, 3);
    if (root.size() != 3 || root[1] != L':' || GetDriveTypeW(root.c_str()) == DRIVE_REMOTE) {
        reason = "not on a local disk";
        return false;
    }
    Handle folder(CreateFileW(parentOf(finalPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION folderInfo;
    if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &folderInfo)) {
        reason = "its folder cannot be opened";
        return false;
    }
    m_identity = identityOf(info);
    m_folderIdentity = identityOf(folderInfo);
    m_size = sizeOf(info);
    return true;
}

bool SourceFile::rewind()
{
    LARGE_INTEGER start{};
    return SetFilePointerEx(m_handles->get(), start, nullptr, FILE_BEGIN) != 0;
}

long long SourceFile::read(unsigned char* buffer, std::size_t capacity)
{
    return m_handles->file.read(buffer, capacity);
}

bool SourceFile::removeOpened(unsigned long& error)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    if (!SetFileInformationByHandle(m_handles->get(), FileDispositionInfo, &disposition, sizeof disposition)) {
        error = GetLastError();
        return false;
    }
    // The file goes when its last handle closes; this one is the last.
    m_handles->file.close();
    return true;
}

// Compares by code unit without case, independent of the user's language, where a comparison by
// locale could treat some letters differently.
bool sameFileName(const NativeString& a, const NativeString& b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool isFolder(const NativeString& path, const FileIdentity& folder)
{
    // Only a folder on a drive is looked at, so that no server is asked about a UNC name.
    if (path.size() < 3 || path[1] != L':' || path.find(L':', 2) != NativeString::npos)
        return false;
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so a junction leads to its target and matches
    // when that is the same folder.
    Handle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | kNoImpersonation, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return handle.valid() && GetFileInformationByHandle(handle.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
        && identityOf(info) == folder;
}

// The attributes are those of the link itself, so its target need not exist. A path that cannot be
// looked up is not a link.
bool isLink(const NativeString& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

unsigned long currentProcessId()
{
    return GetCurrentProcessId();
}

std::string environmentValue(const char* name, bool* isSet)
{
    const std::wstring wideName = Zephra::App::Platform::fromUtf8(name);
    // Cleared first, so that an error left by an earlier call is not taken for an unset variable.
    SetLastError(ERROR_SUCCESS);
    // With no buffer, the call returns the size including the terminator: 4 for "abc", and 0 when
    // the variable is unset.
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    const bool present = needed > 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
    if (isSet)
        *isSet = present;
    if (needed == 0)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    // The second call returns the length without the terminator, 3 for "abc", and the extra
    // character is cut off. If the value has grown in between, the result is not below needed, and
    // an empty value is returned instead of a partial one.
    value.resize(length < needed ? length : 0);
    return Zephra::App::Platform::toUtf8(value);
}

} // namespace OpenglSwitcher
