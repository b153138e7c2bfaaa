#include "platform/RegularFiles.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zephra::App::Platform {

namespace {

FileStamp stampOf(const struct stat& info)
{
    return {static_cast<long long>(info.st_size),
            static_cast<long long>(info.st_mtim.tv_sec) * 1000000 + static_cast<long long>(info.st_mtim.tv_nsec) / 1000};
}

bool writeAll(int fd, const std::string& content)
{
    for (std::size_t offset = 0; offset < content.size();) {
        const ssize_t put = ::write(fd, content.data() + offset, content.size() - offset);
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;
        if (put <= 0)
            return false;
        offset += static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

FileKind kindOfFile(const NativeString& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return FileKind::Absent;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::NotRegular;
}

int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind, FileStamp* stamp)
{
    // Non-blocking, so that a FIFO opens at once and is then refused for what it is.
    const int fd = ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        kind = (errno == ELOOP || errno == ENXIO || errno == EISDIR) ? FileKind::NotRegular : FileKind::Absent;
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        kind = FileKind::NotRegular;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    kind = FileKind::Regular;
    if (stamp)
        *stamp = stampOf(info);
    return fd;
}

bool replaceFile(const NativeString& path, const std::string& content, bool durable, FileStamp* stamp,
                 std::string* error)
{
    const auto fail = [error] {
        if (error)
            *error = std::strerror(errno);
        return false;
    };
    std::vector<char> temporary(path.begin(), path.end());
    for (const char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    // Made new and exclusively: nothing planted can stand under the temporary name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail();
    struct stat info;
    bool written = writeAll(fd, content) && (!durable || ::fsync(fd) == 0) && ::fstat(fd, &info) == 0;
    // The first failure is the reason: the close and unlink that follow must not replace it.
    int reason = written ? 0 : errno;
    if (::close(fd) != 0 && written) {
        written = false;
        reason = errno;
    }
    if (written && ::rename(temporary.data(), path.c_str()) != 0)
        reason = errno;
    if (reason != 0) {
        ::unlink(temporary.data());
        errno = reason;
        return fail();
    }
    if (stamp)
        *stamp = stampOf(info);
    return true;
}

bool removeFileName(const NativeString& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

} // namespace Zephra::App::Platform
