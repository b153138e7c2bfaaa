/*
 * Finds or creates the default download folder and checks that a folder is private.
 * PrivateDownloadFolder() makes the folder if nothing is there, then passes it to
 * IsPrivateFolder() whether it is new or old. A folder that fails this check is reported as an
 * empty path and is not repaired.
 */
#include "DownloadFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zephra::Util {

bool IsPrivateFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    // lstat, so that a link planted in place of the folder is seen as a link and not followed.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // The mask covers group and others: 0700 & 077 is 0 and passes, 0750 & 077 is 050 and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
#endif
}

QString PrivateDownloadFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("downloads"));
    // exists() follows links, so a link to nothing would look like a free name without the
    // separate link test.
    if (!QFileInfo(folder).isSymLink() && !QFileInfo::exists(folder)) {
        if (!QDir().mkpath(base))
            return {};
#ifdef Q_OS_UNIX
        // EEXIST means something took the name since the test above; the final check decides
        // whether it is acceptable.
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return {};
#else
        if (!QDir().mkdir(folder))
            return {};
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    }
    return IsPrivateFolder(folder) ? folder : QString();
}

} // namespace Zephra::Util
