#include "DownloadFolder.h"

#include "platform/Platform.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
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

namespace {

// "downloads" in the user's cache location, whether or not it exists; empty without a location.
QString downloadsFolderPath()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("downloads"));
}

// Creates the folder closed to others, unless something already lies under its name (which the
// caller then judges); false when it cannot be made.
bool makeOwnerOnlyFolder(const QString& folder)
{
#ifdef Q_OS_UNIX
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
#else
    if (!QDir().mkdir(folder))
        // Another instance may have made it since this one looked: the caller judges what lies there.
        return QFileInfo::exists(folder);
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
#endif
}

} // namespace

QString PrivateDownloadFolder()
{
    const QString folder = downloadsFolderPath();
    if (folder.isEmpty())
        return {};
    if (!QFileInfo(folder).isSymLink() && !QFileInfo::exists(folder)
        && (!QDir().mkpath(QFileInfo(folder).absolutePath()) || !makeOwnerOnlyFolder(folder)))
        return {};
    return IsPrivateFolder(folder) ? folder : QString();
}

namespace {

const QString kTransferPrefix = QStringLiteral("run-");

QString transferFolderName(const App::Platform::ProcessIdentity& process)
{
    return kTransferPrefix + QString::number(process.id) + QLatin1Char('-') + QString::number(process.startTime);
}

// The process a transfer folder's name gives, or an unknown one for any other name.
App::Platform::ProcessIdentity ownerOf(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^run-(\\d{1,10})-(\\d{1,20})$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toULong(), match.captured(2).toULongLong()};
}

// What no running process of this user still needs: folders of ended runs, whole, and every loose
// file, which only an earlier layout or a run killed while it wrote one leaves at the top.
void clearLeftovers(const QString& folder)
{
    const App::Platform::ProcessIdentity self = App::Platform::currentProcess();
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isDir()) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        const App::Platform::ProcessIdentity owner = ownerOf(entry.fileName());
        // A folder of this name that is not this user's own private one is left as it is.
        if (!owner.known() || owner == self || App::Platform::isRunning(owner) || !IsPrivateFolder(entry.absoluteFilePath()))
            continue;
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

} // namespace

QString PrivateTransferFolderPath()
{
    const QString downloads = downloadsFolderPath();
    if (downloads.isEmpty())
        return {};
    return QDir(downloads).filePath(transferFolderName(App::Platform::currentProcess()));
}

QString PrivateTransferFolder()
{
    const QString base = PrivateDownloadFolder();
    if (base.isEmpty())
        return {};
    clearLeftovers(base);
    const QString folder = QDir(base).filePath(transferFolderName(App::Platform::currentProcess()));
    if (!makeOwnerOnlyFolder(folder))
        return {};
    return IsPrivateFolder(folder) ? folder : QString();
}

} // namespace Zephra::Util
