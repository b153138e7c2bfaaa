/*
 * Puts Qt paths and types in front of the platform layer's regular-file functions. Each path
 * passes through nativePath() before it reaches that layer, and nothing is kept between calls.
 * regularFileStamp() goes through openRegularFile(), so its stamp describes the file actually
 * opened.
 */
#include "RegularFile.h"

#include "LogRecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace Zephra::App {

Platform::NativeString nativePath(const QString& path)
{
    return Platform::toNative(QDir::toNativeSeparators(path).toStdWString());
}

bool openRegularFile(QFile& file, const QString& path, FileStamp* stamp)
{
    file.close();
    Platform::FileKind kind = Platform::FileKind::Absent;
    FileStamp opened;
    const int fd = Platform::openRegularFile(nativePath(path), false, kind, &opened);
    if (fd < 0)
        return false;
    // AutoCloseHandle gives the descriptor to the QFile only when this open succeeds; on failure
    // it is still ours and would leak unless closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        return false;
    }
    // Written on success only, so after a false return the caller's stamp is unchanged.
    if (stamp)
        *stamp = opened;
    return true;
}

FileStamp regularFileStamp(const QString& path)
{
    QFile file;
    FileStamp stamp;
    if (openRegularFile(file, path, &stamp))
        file.close();
    return stamp;
}

bool plantedAt(const QString& path)
{
    // An absent file has a kind of its own, so a free name gives false.
    return Platform::kindOfFile(nativePath(path)) == Platform::FileKind::NotRegular;
}

void reportNotRegular(const QString& path)
{
    OSA_LOG(LogRecords::NotARegularFile)
        << QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdString() << " ignored: not a regular file";
}

bool replaceRegularFile(const QString& path, const QByteArray& bytes, FileStamp* stamp, QString* error)
{
    std::string reason;
    // The explicit size keeps zero bytes inside the data from cutting it short.
    const bool replaced = Platform::replaceFile(nativePath(path), std::string(bytes.constData(), std::size_t(bytes.size())),
                                                true, stamp, &reason);
    if (!replaced && error)
        *error = QString::fromStdString(reason);
    return replaced;
}

bool removeFileName(const QString& path)
{
    return Platform::removeFileName(nativePath(path));
}

} // namespace Zephra::App
