#include "SwitcherFiles.h"

#include "platform/Names.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace OpenglSwitcher {

namespace {

using Zephra::App::Platform::openRegularAt;

FileIdentity identityFromStat(const struct stat& info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Network file systems let a server decide what the elevated program reads.
bool isNetworkFileSystem(int fd)
{
    struct statfs info;
    // A file system that cannot be asked counts as a network one, so doubt leads to a refusal.
    if (::fstatfs(fd, &info) != 0)
        return true;
    // Where f_type is a signed 32-bit number, 0xFF534D42 arrives negative; the cast lets it match
    // its label.
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // v9fs
        return true;
    default:
        return false;
    }
}

// Run as root by pkexec for another user, the program opens that user's files as that user: the
// effective and file-system ids and the groups are the user's while it holds this, and root's
// again after. Outside such a run it changes nothing.
class CallerIdentity
{
public:
    CallerIdentity() = default;
    CallerIdentity(const CallerIdentity&) = delete;
    CallerIdentity& operator=(const CallerIdentity&) = delete;
    ~CallerIdentity() { restore(); }

    // False with a reason when a caller is named but its identity cannot be taken.
    bool take(std::string& reason)
    {
        bool isSet = false;
        const std::string value = environmentValue("PKEXEC_UID", &isSet);
        if (::geteuid() != 0 || !isSet)
            return true;
        uid_t uid = 0;
        if (value.empty() || value.size() > 10 || value.find_first_not_of("0123456789") != std::string::npos
            || std::strtoull(value.c_str(), nullptr, 10) >= static_cast<unsigned long long>(static_cast<uid_t>(-1))) {
            reason = "PKEXEC_UID \"" + value + "\" names no user";
            return false;
        }
        uid = static_cast<uid_t>(std::strtoull(value.c_str(), nullptr, 10));
        if (uid == 0)
            return true;
        const struct passwd* user = ::getpwuid(uid);
        if (!user) {
            reason = "the user " + value + " who asked is not known here";
            return false;
        }
        const gid_t gid = user->pw_gid;
        int count = 32;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        if (::getgrouplist(user->pw_name, gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<std::size_t>(count));
            if (::getgrouplist(user->pw_name, gid, groups.data(), &count) < 0)
                count = 0;
        }
        groups.resize(static_cast<std::size_t>(std::max(count, 0)));
        const int saved = ::getgroups(0, nullptr);
        m_groups.resize(static_cast<std::size_t>(std::max(saved, 0)));
        if (saved < 0 || ::getgroups(saved, m_groups.data()) != saved) {
            reason = "cannot read the program's own groups (error " + std::to_string(errno) + ")";
            return false;
        }
        m_gid = ::getegid();
        m_taken = true;
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setegid(gid) != 0 || ::seteuid(uid) != 0) {
            reason = "cannot act as the user " + value + " who asked (error " + std::to_string(errno) + ")";
            restore();
            return false;
        }
        return true;
    }

private:
    void restore()
    {
        if (!m_taken)
            return;
        m_taken = false;
        // Back to root; a run that could not get root back must not go on with anything.
        if (::seteuid(0) != 0 || ::setegid(m_gid) != 0 || ::setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort();
    }

    bool m_taken = false;
    gid_t m_gid = 0;
    std::vector<gid_t> m_groups;
};

void sleepMilliseconds(int milliseconds)
{
    // Splits into whole seconds and nanoseconds: 1500 gives 1 s and 500000000 ns, 50 gives 0 s and
    // 50000000 ns.
    struct timespec delay = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left back into delay, so a signal does not lengthen or cut the
    // wait.
    while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

} // namespace

struct SourceFile::Handles
{
    Zephra::App::Platform::Directory directory;
    SystemFile file;
    std::string name;
};

Folder::OpenResult Folder::openOwn()
{
    // /proc/self/exe is the executable itself, so a link the program was started through is gone here.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath("/proc/self/exe", nullptr), &std::free);
    NativeString directory, name;
    if (!resolved || !splitPath(resolved.get(), directory, name))
        return OpenResult::Unknown;
    if (directory.empty())
        directory = "/";
    if (!open(directory, true))
        return OpenResult::Unknown;
    return OpenResult::Opened;
}

bool Folder::makeReadable(const NativeString& name, unsigned long& error)
{
    struct stat info;
    SystemFile file;
    file.adopt(openRegularAt(static_cast<int>(native()), name, O_RDONLY, info), 0);
    if (!file.isOpen() || ::fchmod(static_cast<int>(file.native()), 0644) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    return true;
}

LockResult Folder::lock(int waitMilliseconds)
{
    struct stat info;
    // flock needs only read access: a lock that another user can open, that user can hold against
    // an elevated run for good. Only a lock of the run's own user, readable by nobody else, is used.
    SystemFile file;
    file.adopt(openRegularAt(static_cast<int>(native()), Zephra::App::Names::SwitcherLock, O_RDWR | O_CREAT, info, 0600), 0);
    const int fd = static_cast<int>(file.native());
    if (fd < 0)
        return LockResult::Failed;
    if (info.st_uid != ::geteuid())
        return LockResult::ForeignOwner;
    if ((info.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0)
        return LockResult::Failed;
    for (int waited = 0;; waited += 50) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lock.adopt(file.release(), 0);
            return LockResult::Locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LockResult::Failed;
        if (waited >= waitMilliseconds)
            return LockResult::Busy;
        sleepMilliseconds(50);
    }
}

std::FILE* Folder::openLog(const NativeString& name, std::int64_t truncateAbove)
{
    struct stat info;
    SystemFile log;
    log.adopt(openRegularAt(static_cast<int>(native()), name, O_WRONLY | O_CREAT | O_APPEND, info), 0);
    const int fd = static_cast<int>(log.native());
    if (fd < 0)
        return nullptr;
    if (info.st_size > truncateAbove && ::ftruncate(fd, 0) != 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd, "a");
    if (file)
        log.release();
    return file;
}

SourceFile::SourceFile() : m_handles(new Handles) {}
SourceFile::~SourceFile() = default;

bool SourceFile::open(const NativeString& path, std::string& reason)
{
    CallerIdentity caller;
    if (!caller.take(reason))
        return false;
    NativeString directory, name;
    if (!splitPath(path, directory, name)) {
        directory = ".";
        name = path;
    } else if (directory.empty()) {
        directory = "/";
    }
    if (name.empty() || name == "." || name == "..") {
        reason = "not a file name";
        return false;
    }
    if (!m_handles->directory.open(directory)) {
        reason = "its folder cannot be opened (error " + std::to_string(errno) + ")";
        return false;
    }
    const int folder = static_cast<int>(m_handles->directory.native());
    // Non-blocking and without a controlling terminal, so that a FIFO or a device cannot hold
    // the run up before it is refused.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP ? std::string("it is a link") : "cannot be opened (error " + std::to_string(errno) + ")";
        return false;
    }
    m_handles->file.adopt(fd, 0);
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "not a plain file";
        return false;
    }
    if (isNetworkFileSystem(fd)) {
        reason = "not on a local disk";
        return false;
    }
    m_handles->name = name;
    m_identity = identityFromStat(info);
    m_folderIdentity = m_handles->directory.identity();
    m_size = static_cast<std::int64_t>(info.st_size);
    return true;
}

bool SourceFile::rewind()
{
    return ::lseek(static_cast<int>(m_handles->file.native()), 0, SEEK_SET) == 0;
}

long long SourceFile::read(unsigned char* buffer, std::size_t capacity)
{
    return m_handles->file.read(buffer, capacity);
}

bool SourceFile::removeOpened(unsigned long& error)
{
    // Removed as the user who asked, who may remove only what that user could.
    CallerIdentity caller;
    std::string reason;
    if (!caller.take(reason)) {
        error = EPERM;
        return false;
    }
    // Linux cannot delete through a file descriptor: the name is removed through the folder
    // handle, and only while it still names the opened file.
    const int folder = static_cast<int>(m_handles->directory.native());
    struct stat info;
    if (::fstatat(folder, m_handles->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !(identityFromStat(info) == m_identity)) {
        error = ENOENT;
        return false;
    }
    if (::unlinkat(folder, m_handles->name.c_str(), 0) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    return true;
}

bool sameFileName(const NativeString& a, const NativeString& b)
{
    return a == b;
}

// Takes the empty directory splitPath() leaves for the root as "/". stat() follows links, so
// another spelling of the same folder also matches.
bool isFolder(const NativeString& path, const FileIdentity& folder)
{
    struct stat info;
    return ::stat(path.empty() ? "/" : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && identityFromStat(info) == folder;
}

bool isLink(const NativeString& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

// A variable set to nothing and an unset one both return an empty string; only isSet tells them
// apart.
std::string environmentValue(const char* name, bool* isSet)
{
    const char* value = std::getenv(name);
    if (isSet)
        *isSet = value != nullptr;
    return value ? std::string(value) : std::string();
}

} // namespace OpenglSwitcher
