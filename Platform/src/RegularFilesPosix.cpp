/*
 * Gives access to files and folders through POSIX descriptors, refusing whatever is not a regular
 * file when an existing file is opened. Such opens go through openRegularAt, which examines the
 * descriptor it has just opened rather than the path. A Directory holds one open folder, and its
 * operations name entries relative to that descriptor, so they stay in the same folder even if its
 * path is later renamed. Failures travel mostly through errno, so cleanup on a failing path saves
 * and restores it.
 */
#include "platform/RegularFiles.h"

#include "RegularFilesSystem.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zephra::App::Platform {

namespace {

// The modification time is counted in whole microseconds: 2 s and 5500 ns become 2000005.
FileStamp stampOf(const struct stat& info)
{
    return {static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000 + static_cast<long long>(info.st_mtim.tv_nsec) / 1000};
}

// Device and inode number together identify a file; an inode number alone may repeat on another
// device.
FileIdentity identityFromStat(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

int descriptorOf(std::intptr_t native)
{
    return static_cast<int>(native);
}

} // namespace

// Returns a descriptor the caller owns, with info filled from that same open file, or -1 with
// errno set. O_NOFOLLOW covers only the last name of the path; links in earlier folders are still
// followed.
int openRegularAt(int directory, const std::string& name, int flags, struct stat& info, mode_t mode)
{
    // Non-blocking, so that a FIFO opens at once and is then refused for what it is.
    const int fd = ::openat(directory, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        // A successful fstat sets no error, so EINVAL stands for "not a regular file". It is kept
        // aside because close may change errno.
        const int reason = examined ? EINVAL : errno;
        ::close(fd);
        errno = reason;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

FileKind kindOfFile(const NativeString& path)
{
    struct stat info;
    // lstat looks at a link itself, so a link to a regular file is NotRegular. Any failure, not
    // just a missing name, reads as Absent.
    if (::lstat(path.c_str(), &info) != 0)
        return FileKind::Absent;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::NotRegular;
}

int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind, FileStamp* stamp)
{
    struct stat info {};
    const int fd = openRegularAt(AT_FDCWD, path, forWriting ? O_RDWR : O_RDONLY, info);
    if (fd < 0) {
        // ELOOP comes from a link under O_NOFOLLOW, EISDIR from a folder opened for writing, and
        // EINVAL from openRegularAt's own check. Other errors, such as denied permission, are
        // reported as Absent.
        kind = (errno == ELOOP || errno == ENXIO || errno == EISDIR || errno == EINVAL) ? FileKind::NotRegular : FileKind::Absent;
        return -1;
    }
    kind = FileKind::Regular;
    if (stamp)
        *stamp = stampOf(info);
    return fd;
}

bool removeFileName(const NativeString& path)
{
    // What counts is that the name is gone: a missing file, or a path running through something
    // that is no folder, is success too.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

unsigned long lastSystemError()
{
    return static_cast<unsigned long>(errno);
}

void setLastSystemError(unsigned long code)
{
    errno = static_cast<int>(code);
}

bool isNameTakenError(unsigned long code)
{
    return code == EEXIST;
}

unsigned long fileTooLargeError()
{
    return EFBIG;
}

std::string systemErrorText(unsigned long code)
{
    return std::strerror(static_cast<int>(code));
}

// Splits at the last slash: "a/b.txt" gives "a" and "b.txt", while "/b.txt" gives an empty
// directory, which Directory::open takes as the root. Without a slash both outputs stay untouched.
bool splitPath(const NativeString& path, NativeString& directory, NativeString& name)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    directory = path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

// May return fewer bytes than asked for; 0 means the end of the file. Interrupted reads are
// repeated here, so callers see only real failures.
long long SystemFile::read(unsigned char* buffer, std::size_t capacity)
{
    for (;;) {
        const ssize_t got = ::read(descriptorOf(m_native), buffer, capacity);
        if (got >= 0)
            return got;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

// One write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the
// remaining 6. Empty content succeeds without a write.
bool SystemFile::writeAll(const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptorOf(m_native), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so one is supplied for callers that ask
        // lastSystemError for the reason.
        if (written == 0)
            errno = ENOSPC;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

FileStamp SystemFile::stamp() const
{
    struct stat info;
    if (::fstat(descriptorOf(m_native), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return stampOf(info);
}

bool SystemFile::flush()
{
    return ::fsync(descriptorOf(m_native)) == 0;
}

bool SystemFile::close()
{
    if (m_native == -1)
        return true;
    const int fd = descriptorOf(m_native);
    // Cleared before the close, so that even after a failed close the number is not closed twice;
    // by then it might belong to another file.
    m_native = -1;
    return ::close(fd) == 0;
}

struct Directory::Handles
{
    int directory = -1;
};

Directory::Directory() : m_handles(new Handles) {}

Directory::~Directory()
{
    if (m_handles->directory >= 0)
        ::close(m_handles->directory);
}

// On success the new folder replaces the one held before; on failure the earlier descriptor, path
// and identity stay as they were.
bool Directory::open(const NativeString& path, bool pinned)
{
    const NativeString opened = path.empty() ? NativeString("/") : path;
    // A pinned folder was resolved by its holder already: a link under its last name now is one put
    // there since, and is not followed.
    const int fd = ::open(opened.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (pinned ? O_NOFOLLOW : 0));
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        const int reason = errno;
        if (fd >= 0)
            ::close(fd);
        errno = reason;
        return false;
    }
    if (m_handles->directory >= 0)
        ::close(m_handles->directory);
    m_handles->directory = fd;
    m_path = opened;
    m_identity = identityFromStat(info);
    return true;
}

// The descriptor stays owned by this object, so callers must not close it; it is -1 until a folder
// has been opened.
std::intptr_t Directory::native() const
{
    return m_handles->directory;
}

EntryKind Directory::kindOf(const NativeString& name) const
{
    struct stat info;
    // The flag makes a link show up as a Link instead of as its target.
    if (::fstatat(m_handles->directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Absent;
    if (S_ISREG(info.st_mode))
        return EntryKind::RegularFile;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Directory;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

bool Directory::openRegular(const NativeString& name, SystemFile& file, bool forWriting) const
{
    struct stat info;
    const int fd = openRegularAt(m_handles->directory, name, forWriting ? O_RDWR : O_RDONLY, info);
    if (fd < 0)
        return false;
    // The file object takes over the descriptor, closing whatever it held before; on failure above
    // it is left alone.
    file.adopt(fd, static_cast<std::int64_t>(info.st_size));
    return true;
}

bool Directory::createNew(const NativeString& name, SystemFile& file, bool ownerOnly)
{
    // O_EXCL makes the create fail with EEXIST if the name is present in any form, which
    // isNameTakenError recognises so that replaceFile can try another suffix.
    const int fd = ::openat(m_handles->directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            ownerOnly ? 0600 : 0644);
    if (fd < 0)
        return false;
    file.adopt(fd, 0);
    return true;
}

// A new, renamed or removed name is only durable once the directory itself has reached the disk.
void Directory::syncNames()
{
    ::fsync(m_handles->directory);
}

bool Directory::rename(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error,
                       bool durable)
{
    const int dir = m_handles->directory;
    if (!replaceExisting) {
        // The kernel tests for the target and renames in one step, leaving no gap in which another
        // writer could take the name.
        if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0) {
            if (durable)
                syncNames();
            return true;
        }
        // Some file systems lack the flag; the test before a plain rename is the best left there.
        if (errno != EINVAL && errno != ENOSYS) {
            error = static_cast<unsigned long>(errno);
            return false;
        }
        if (exists(to)) {
            // The same code the kernel would give, so callers need not know which way the rename
            // was tried.
            error = EEXIST;
            return false;
        }
    }
    // An existing target is replaced in one step: whoever opens the name gets either the old file
    // or the new one.
    if (::renameat(dir, from.c_str(), dir, to.c_str()) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    if (durable)
        syncNames();
    return true;
}

// With no flags unlinkat refuses folders. Unlike removeFileName, a missing name is a failure here
// and leaves ENOENT in error.
bool Directory::remove(const NativeString& name, unsigned long& error)
{
    if (::unlinkat(m_handles->directory, name.c_str(), 0) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    syncNames();
    return true;
}

} // namespace Zephra::App::Platform
