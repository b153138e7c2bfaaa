#include "platform/RegularFiles.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Zephra::App::Platform {

FileKind kindOfFile(const NativeString& path)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0)
        return FileKind::Absent;
    return S_ISREG(info.st_mode) ? FileKind::Regular : FileKind::NotRegular;
}

int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind)
{
    // Non-blocking, so that a FIFO cannot hold the open; not followed, so that a link is no file.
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
    return fd;
}

bool replaceRegularFile(const NativeString& path, const std::string& content, bool durable)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()))
        return false;
    std::vector<char> temporary(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        temporary.push_back(c);
    temporary.push_back('\0');
    // mkstemp creates a new name exclusively: nothing planted can stand under it.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = ::fchmod(fd, 0644) == 0;
    for (std::size_t offset = 0; written && offset < content.size();) {
        const ssize_t put = ::write(fd, content.data() + offset, content.size() - offset);
        if (put < 0 && errno == EINTR)
            continue;
        written = put > 0;
        offset += written ? static_cast<std::size_t>(put) : 0;
    }
    if (written && durable)
        written = ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    // The rename replaces whatever the name holds by then, a link included, and never writes through it.
    if (!written || ::rename(temporary.data(), path.c_str()) != 0) {
        ::unlink(temporary.data());
        return false;
    }
    return true;
}

} // namespace Zephra::App::Platform
