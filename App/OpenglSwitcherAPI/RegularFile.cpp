#include "RegularFile.h"

#include <QDir>
#include <QFile>

#if defined(_WIN32)
#include <QRandomGenerator>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zephra::App {

#if defined(_WIN32)

namespace {

std::wstring nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// FILETIME counts 100 ns ticks from 1601.
qint64 usecsSinceEpoch(const FILETIME& time)
{
    const qint64 ticks = (qint64(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return (ticks - 116444736000000000LL) / 10;
}

// The stamp of an open handle when it is a regular file on disk: no folder, link or device.
bool regularStamp(HANDLE handle, FileStamp* stamp)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return false;
    if (stamp) {
        stamp->size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        stamp->modifiedUsecs = usecsSinceEpoch(info.ftLastWriteTime);
    }
    return true;
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, FileStamp* stamp)
{
    file.close();
    // The reparse point itself is opened, so that a link is seen as one rather than followed.
    HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FileStamp opened;
    if (!regularStamp(handle, &opened)) {
        CloseHandle(handle);
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        return false;
    }
    if (stamp)
        *stamp = opened;
    return true;
}

bool replaceRegularFile(const QString& path, const QByteArray& bytes, FileStamp* stamp)
{
    const std::wstring target = nativePath(path);
    const std::wstring temporary =
        target + L"." + QString::number(QRandomGenerator::global()->generate64(), 36).toStdWString();
    HANDLE handle = CreateFileW(temporary.c_str(), GENERIC_WRITE | GENERIC_READ, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    bool written = true;
    for (qint64 offset = 0; written && offset < bytes.size();) {
        DWORD wrote = 0;
        const DWORD chunk = DWORD(qMin<qint64>(bytes.size() - offset, 1 << 30));
        written = WriteFile(handle, bytes.constData() + offset, chunk, &wrote, nullptr) && wrote > 0;
        offset += wrote;
    }
    FileStamp made;
    written = written && FlushFileBuffers(handle) && regularStamp(handle, &made);
    CloseHandle(handle);
    if (written && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (stamp)
            *stamp = made;
        return true;
    }
    DeleteFileW(temporary.c_str());
    return false;
}

bool removeFileName(const QString& path)
{
    const std::wstring target = nativePath(path);
    if (DeleteFileW(target.c_str()))
        return true;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

#else

namespace {

void fillStamp(const struct stat& info, FileStamp* stamp)
{
    if (stamp) {
        stamp->size = qint64(info.st_size);
        stamp->modifiedUsecs = qint64(info.st_mtim.tv_sec) * 1000000 + qint64(info.st_mtim.tv_nsec) / 1000;
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qint64 offset = 0; offset < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.constData() + offset, std::size_t(bytes.size() - offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        offset += wrote;
    }
    return true;
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, FileStamp* stamp)
{
    file.close();
    const QByteArray name = QFile::encodeName(path);
    // Without blocking, a FIFO opens at once and is then refused for what it is.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    fillStamp(info, stamp);
    return true;
}

bool replaceRegularFile(const QString& path, const QByteArray& bytes, FileStamp* stamp)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // Made new and exclusive, so nothing planted under the temporary name is written through.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info{};
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0;
    written = ::close(fd) == 0 && written;
    if (written && ::rename(temporary.constData(), target.constData()) == 0) {
        fillStamp(info, stamp);
        return true;
    }
    ::unlink(temporary.constData());
    return false;
}

bool removeFileName(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT || errno == ENOTDIR;
}

#endif

FileStamp regularFileStamp(const QString& path)
{
    QFile file;
    FileStamp stamp;
    if (openRegularFile(file, path, &stamp))
        file.close();
    return stamp;
}

} // namespace Zephra::App
