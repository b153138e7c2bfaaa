#include "SwitcherFiles.h"

#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace OpenglSwitcher {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// A rename is only durable once the directory entry itself has reached the disk.
void syncDirectoryOf(const std::string& path)
{
    std::string directory, name;
    if (!splitPath(path, directory, name))
        return;
    FileDescriptor fd(::open(directory.empty() ? "/" : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

NativeString ownDirectory()
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath("/proc/self/exe", nullptr), &std::free);
    if (!resolved)
        return {};
    std::string directory, name;
    if (!splitPath(resolved.get(), directory, name))
        return {};
    return directory.empty() ? std::string("/") : directory;
}

NativeString joinPath(const NativeString& directory, const NativeString& name)
{
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

bool splitPath(const NativeString& path, NativeString& directory, NativeString& name)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return false;
    directory = path.substr(0, slash);
    name = path.substr(slash + 1);
    return true;
}

bool sameFileName(const NativeString& a, const NativeString& b)
{
    return a == b;
}

bool fileNameStartsWith(const NativeString& name, const NativeString& prefix)
{
    return name.compare(0, prefix.size(), prefix) == 0;
}

bool entryExists(const NativeString& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool isLink(const NativeString& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isPlainFile(const NativeString& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isSameDirectory(const NativeString& a, const NativeString& b)
{
    struct stat first, second;
    if (::stat(a.empty() ? "/" : a.c_str(), &first) != 0 || ::stat(b.empty() ? "/" : b.c_str(), &second) != 0)
        return false;
    return S_ISDIR(first.st_mode) && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::vector<NativeString> entryNames(const NativeString& directory)
{
    std::vector<NativeString> names;
    struct CloseDir
    {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(directory.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    return names;
}

bool renameEntry(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error)
{
    if (!replaceExisting) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            syncDirectoryOf(to);
            return true;
        }
        // Some file systems lack the flag; the test before a plain rename is the best left there.
        if (errno != EINVAL && errno != ENOSYS) {
            error = static_cast<unsigned long>(errno);
            return false;
        }
        if (entryExists(to)) {
            error = EEXIST;
            return false;
        }
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    syncDirectoryOf(to);
    return true;
}

bool removeEntry(const NativeString& path, unsigned long& error)
{
    if (::unlink(path.c_str()) != 0) {
        error = static_cast<unsigned long>(errno);
        return false;
    }
    syncDirectoryOf(path);
    return true;
}

CopyResult copyToNewFile(const NativeString& source, const NativeString& target, std::int64_t maxBytes, unsigned long& error)
{
    FileDescriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) {
        error = static_cast<unsigned long>(errno);
        return CopyResult::SourceRefused;
    }
    struct stat info;
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = EINVAL;
        return CopyResult::SourceRefused;
    }
    if (info.st_size > maxBytes) {
        error = EFBIG;
        return CopyResult::SourceTooLarge;
    }
    FileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (out.get() < 0) {
        error = static_cast<unsigned long>(errno);
        return CopyResult::WriteFailed;
    }
    std::vector<char> buffer(1 << 16);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            error = static_cast<unsigned long>(errno);
            return CopyResult::SourceRefused;
        }
        if (got == 0)
            break;
        total += got;
        // The file may grow after the size check; the cap holds for what is actually read.
        if (total > maxBytes) {
            error = EFBIG;
            return CopyResult::SourceTooLarge;
        }
        if (!writeAll(out.get(), buffer.data(), static_cast<std::size_t>(got))) {
            error = static_cast<unsigned long>(errno);
            return CopyResult::WriteFailed;
        }
    }
    if (::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        error = static_cast<unsigned long>(errno);
        return CopyResult::WriteFailed;
    }
    syncDirectoryOf(target);
    return CopyResult::Copied;
}

std::FILE* openLogForAppend(const NativeString& path, std::int64_t truncateAbove)
{
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0)
        return nullptr;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return nullptr;
    if (info.st_size > truncateAbove && ::ftruncate(fd.get(), 0) != 0)
        return nullptr;
    std::FILE* file = ::fdopen(fd.get(), "a");
    if (file)
        fd.release();
    return file;
}

unsigned long currentProcessId()
{
    return static_cast<unsigned long>(::getpid());
}

std::string toUtf8(const NativeString& text)
{
    return text;
}

std::wstring toWide(const NativeString& text)
{
    return Zephra::App::Platform::fromUtf8(text);
}

NativeString fromUtf8(const std::string& text)
{
    return text;
}

std::string environmentValue(const char* name, bool* isSet)
{
    const char* value = std::getenv(name);
    if (isSet)
        *isSet = value != nullptr;
    return value ? std::string(value) : std::string();
}

} // namespace OpenglSwitcher
