/*
 * Gives Windows file access through Win32 handles and accepts an existing file for opening only
 * when the handle proves to be a plain disk file. A Directory is opened first; its final path is
 * resolved from the handle, and its later calls append a bare name to that path. A file opened or
 * created there is handed to a SystemFile, whose read, write, flush and close then work on that
 * handle. Where a call fails without an error parameter, the cause stays in the thread's last
 * error, so it has to be read before another system call replaces it.
 */
#include "platform/RegularFiles.h"

#include "RegularFilesSystem.h"
#include "platform/PlatformWin32.h"

#include <windows.h>
#include <sddl.h>

#include <fcntl.h>
#include <io.h>

#include <optional>
#include <string>
#include <vector>

namespace Zephra::App::Platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isPlainFile(DWORD attributes)
{
    // One of the three bits is enough to refuse. A symbolic link to a file has no directory bit
    // and is caught by its reparse attribute.
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// FILETIME counts 100 ns ticks from 1601.
long long usecsSinceEpoch(const FILETIME& time)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const long long ticks = (static_cast<long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // The constant is the tick count at the start of 1970, and ten ticks make a microsecond:
    // 116444736000000010 ticks give 1. Earlier times come out negative.
    return (ticks - 116444736000000000LL) / 10;
}

std::int64_t sizeOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    // Widened first here as well: a high half of 1 with a low half of 0 is 4294967296 bytes.
    return (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    // Size and write time come from the same query, so they describe the file at one moment.
    return {sizeOf(info), usecsSinceEpoch(info.ftLastWriteTime)};
}

HANDLE handleOf(std::intptr_t native)
{
    return reinterpret_cast<HANDLE>(native);
}

// A security descriptor whose protected DACL lets the running user alone at the file, so that it
// takes nothing from the folder's permissions (an application folder lets every user read).
class OwnerOnly
{
public:
    // Goes from the process token to the user's SID, to its text form, to a descriptor parsed from
    // SDDL. Any step that fails leaves m_descriptor null, and createNew then refuses to create the
    // file instead of falling back to the folder's permissions.
    OwnerOnly()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        // With no buffer this call only reports the size needed. If it reports none, size stays 0
        // and the second query is skipped.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> user(size);
        wchar_t* sid = nullptr;
        // The SID pointer in TOKEN_USER points into the user buffer, so the buffer has to outlive
        // the conversion to text.
        if (size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size)
            && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) {
            // "D:P" is a DACL that inherits nothing. Its single entry allows (A) full file access
            // (FA) to this SID, and whoever is not listed gets no access.
            const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &m_descriptor, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    ~OwnerOnly()
    {
        if (m_descriptor)
            LocalFree(m_descriptor);
    }
    // A copy would free the same descriptor a second time.
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    // The descriptor belongs to this object, so the pointer is good only while the object lives.
    PSECURITY_DESCRIPTOR descriptor() const { return m_descriptor; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

} // namespace

// An open handle to a plain file on a disk: not a pipe or console, folder, reparse point or device.
bool isPlainDiskFile(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    // The tests run from cheap to specific and stop at the first that fails, so info may be left
    // unfilled. Use it only after true.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK
           && GetFileInformationByHandle(handle, &info) && isPlainFile(info.dwFileAttributes);
}

NativeString finalPathOf(HANDLE handle)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // The result has two meanings: the length without the terminator when the path fits, or
        // the size needed with it when it does not. A 300-character path returns 301 for the first
        // buffer of 260, the buffer grows to 302, and the next call returns 300. Looping also
        // covers a path that grows between two calls.
        const DWORD length = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < buffer.size())
            return NativeString(buffer.data(), length);
        buffer.resize(length + 1);
    }
}

std::string systemErrorText(unsigned long code)
{
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer argument, hence the cast; LocalFree releases it. IGNORE_INSERTS is needed because
    // some messages hold placeholders such as %1 and no arguments are passed.
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer ? std::string(buffer, length) : std::string();
    if (buffer)
        LocalFree(buffer);
    // System messages end in a period and a line break, which would split the result: "Access is
    // denied." with code 5 becomes "Access is denied (error 5)".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return (text.empty() ? std::string("Windows error") : text) + " (error " + std::to_string(code) + ")";
}

unsigned long lastSystemError()
{
    return GetLastError();
}

void setLastSystemError(unsigned long code)
{
    SetLastError(code);
}

bool isNameTakenError(unsigned long code)
{
    // Both codes are needed: CreateFileW with CREATE_NEW reports the first, and a move onto an
    // existing name reports the second.
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

unsigned long fileTooLargeError()
{
    return ERROR_FILE_TOO_LARGE;
}

bool splitPath(const NativeString& path, NativeString& directory, NativeString& name)
{
    // Either slash separates, and the last one counts: "C:\a\b.dll" gives "C:\a" and "b.dll",
    // while "C:\b.dll" gives "C:\" and "b.dll". Without a separator both outputs stay untouched.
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

FileKind kindOfFile(const NativeString& path)
{
    // This asks about the name itself, so a link is judged as a link and not by its target. Any
    // failure to get the attributes counts as Absent.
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
    BY_HANDLE_FILE_INFORMATION info{};
    // The check is made on the open handle, not on the path, so it holds for the very file that
    // will be read even if the name is given to another one meanwhile.
    if (!isPlainDiskFile(handle, info)) {
        CloseHandle(handle);
        kind = FileKind::NotRegular;
        return -1;
    }
    // On success the descriptor owns the handle, and closing the descriptor closes both; on
    // failure the handle is still ours to close. _O_BINARY keeps the C runtime from translating
    // line ends.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (forWriting ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        kind = FileKind::Absent;
        return -1;
    }
    kind = FileKind::Regular;
    if (stamp)
        *stamp = stampOf(info);
    return fd;
}

bool removeFileName(const NativeString& path)
{
    if (DeleteFileW(path.c_str()))
        return true;
    // A name that is already gone counts as removed. Other errors give false.
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Returns the bytes read, 0 at the end of the file and -1 on failure. The capacity has to fit in
// 32 bits, the width ReadFile takes.
long long SystemFile::read(unsigned char* buffer, std::size_t capacity)
{
    DWORD got = 0;
    if (!ReadFile(handleOf(m_native), buffer, static_cast<DWORD>(capacity), &got, nullptr))
        return -1;
    return got;
}

bool SystemFile::writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        // Writes go out in pieces of at most 1 MiB, which also keeps the count within a DWORD: 2.5
        // MiB takes pieces of 1, 1 and 0.5 MiB if each is written whole.
        const DWORD chunk = size > (1u << 20) ? (1u << 20) : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(m_native), data, chunk, &written, nullptr))
            return false;
        // A write that succeeds with no bytes would repeat forever. It set no error of its own, so
        // one is supplied for the caller.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

FileStamp SystemFile::stamp() const
{
    BY_HANDLE_FILE_INFORMATION info{};
    // A closed file, or a handle that is not a plain disk file, gives a default stamp instead of
    // an error.
    if (!isPlainDiskFile(handleOf(m_native), info))
        return {};
    return stampOf(info);
}

bool SystemFile::flush()
{
    return FlushFileBuffers(handleOf(m_native)) != 0;
}

bool SystemFile::close()
{
    // -1 means no handle is held, so closing twice is harmless. The member is cleared before
    // CloseHandle, because Windows may give the same handle value to something else afterwards.
    if (m_native == -1)
        return true;
    const HANDLE handle = handleOf(m_native);
    m_native = -1;
    return CloseHandle(handle) != 0;
}

struct Directory::Handles
{
    Handle directory{INVALID_HANDLE_VALUE};
};

Directory::Directory() : m_handles(new Handles) {}
Directory::~Directory() = default;

bool Directory::open(const NativeString& path, bool pinned)
{
    // Pinned, it is held without delete sharing, so the folder cannot be renamed or replaced under
    // its holder; a junction on the way is resolved here, once.
    Handle directory(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                 pinned ? FILE_SHARE_READ | FILE_SHARE_WRITE : kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS, but that flag does not keep
    // ordinary files out, so the directory attribute is checked on the handle.
    BY_HANDLE_FILE_INFORMATION info;
    if (!directory.valid() || !GetFileInformationByHandle(directory.get(), &info)
        || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return false;
    NativeString finalPath = finalPathOf(directory.get());
    if (finalPath.empty())
        return false;
    // Members change only from here on, so a failed open leaves the folder held before, with its
    // path and identity, as it was.
    m_handles->directory.reset(directory.release());
    m_path = std::move(finalPath);
    // The volume serial number and the 64-bit file index name the folder itself, however its path
    // was spelled.
    m_identity = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

std::intptr_t Directory::native() const
{
    // Before a successful open this is the INVALID_HANDLE_VALUE that Handles starts with.
    return reinterpret_cast<std::intptr_t>(m_handles->directory.get());
}

namespace {

NativeString inFolder(const NativeString& folder, const NativeString& name)
{
    // The separator has to be a backslash: a path resolved from a handle starts with "\\?\", and
    // Windows does not translate forward slashes after that prefix.
    return folder + L"\\" + name;
}

} // namespace

EntryKind Directory::kindOf(const NativeString& name) const
{
    const DWORD attributes = GetFileAttributesW(inFolder(m_path, name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::Absent;
    // Tested before the directory bit, because a junction carries both and would otherwise pass as
    // an ordinary folder.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return EntryKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EntryKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE)
        return EntryKind::Other;
    return EntryKind::RegularFile;
}

bool Directory::openRegular(const NativeString& name, SystemFile& file, bool forWriting) const
{
    // Sharing for reading alone keeps others from writing, renaming or deleting the file while it
    // is open, and the open fails if someone already holds it for writing.
    Handle in(CreateFileW(inFolder(m_path, name).c_str(), GENERIC_READ | (forWriting ? GENERIC_WRITE : 0), FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!isPlainDiskFile(in.get(), info)) {
        // A failed open keeps the error of CreateFileW. An open that worked but reached something
        // other than a plain file has none, so one is set.
        if (in.valid())
            SetLastError(ERROR_INVALID_FUNCTION);
        return false;
    }
    // release() gives up the handle, so that the local owner does not close what the file now
    // holds.
    file.adopt(reinterpret_cast<std::intptr_t>(in.release()), sizeOf(info));
    return true;
}

bool Directory::createNew(const NativeString& name, SystemFile& file, bool ownerOnly)
{
    // The token is read only for a private file: the library's replaces make one on every start.
    std::optional<OwnerOnly> privateAccess;
    if (ownerOnly && !privateAccess.emplace().descriptor())
        return false;
    // The descriptor is borrowed from privateAccess, which therefore has to live past the create.
    // FALSE keeps child processes from inheriting the handle.
    SECURITY_ATTRIBUTES attributes{sizeof attributes, ownerOnly ? privateAccess->descriptor() : nullptr, FALSE};
    // Read attributes too, so that the new file's stamp can be read through the same handle.
    const HANDLE out = CreateFileW(inFolder(m_path, name).c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, 0,
                                   ownerOnly ? &attributes : nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_NEW fails on a taken name instead of truncating that file, with a code that
    // isNameTakenError knows. The share mode of 0 keeps others from opening the new file until
    // this handle is closed.
    if (out == INVALID_HANDLE_VALUE)
        return false;
    file.adopt(reinterpret_cast<std::intptr_t>(out), 0);
    return true;
}

// Windows has no flush for a folder's names; its renames ask to be written through instead.
void Directory::syncNames() {}

bool Directory::rename(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error,
                       bool durable)
{
    // Without the replace flag an existing target makes the move fail. Write-through makes the
    // call return only once the move has reached the disk.
    const DWORD flags = (durable ? MOVEFILE_WRITE_THROUGH : 0) | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(inFolder(m_path, from).c_str(), inFolder(m_path, to).c_str(), flags)) {
        error = GetLastError();
        return false;
    }
    return true;
}

bool Directory::remove(const NativeString& name, unsigned long& error)
{
    // Unlike removeFileName, a missing name is a failure here, and its code goes to error.
    if (!DeleteFileW(inFolder(m_path, name).c_str())) {
        error = GetLastError();
        return false;
    }
    return true;
}

} // namespace Zephra::App::Platform
