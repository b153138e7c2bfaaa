#include "ProbeMarker.h"

#include "platform/Platform.h"
#include "platform/RegularFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Zephra::Ogl {

namespace {

namespace P = Zephra::App::Platform;

const QString kRenderer = QStringLiteral("renderer");
const QString kVersion = QStringLiteral("version");
const QString kPid = QStringLiteral("pid");
const QString kStarted = QStringLiteral("started");
const QString kRaised = QStringLiteral("raised");
constexpr qint64 kMarkerReadLimit = 64 * 1024;

P::NativeString nativePath(const QString& path)
{
    return P::toNative(QDir::toNativeSeparators(path).toStdWString());
}

// A marker is a regular file: anything else planted under its name is never opened, so a FIFO
// cannot hold the start and a link cannot redirect the driver's record.
bool openMarker(QFile& file, const QString& path, bool forWriting)
{
    P::FileKind kind = P::FileKind::Absent;
    const int fd = P::openRegularFile(nativePath(path), forWriting, kind);
    return fd >= 0 && file.open(fd, forWriting ? QIODevice::ReadWrite : QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

QJsonObject readMarker(const QString& path)
{
    QFile file;
    if (!openMarker(file, path, false))
        return {};
    return QJsonDocument::fromJson(file.read(kMarkerReadLimit)).object();
}

// Numbers are kept as decimal text: a start time does not fit a JSON double exactly.
P::ProcessIdentity writerOf(const QJsonObject& marker)
{
    return {marker.value(kPid).toString().toULong(), marker.value(kStarted).toString().toULongLong()};
}

QString markerInDataFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(ProbeMarker::FileName);
}

} // namespace

ProbeMarker::ProbeMarker()
    : m_path(markerInDataFolder())
{
}

ProbeMarker::ProbeMarker(const QString& path)
    : m_path(path)
{
}

bool ProbeMarker::exists() const
{
    return P::kindOfFile(nativePath(m_path)) == P::FileKind::Regular;
}

bool ProbeMarker::planted() const
{
    return P::kindOfFile(nativePath(m_path)) == P::FileKind::NotRegular;
}

std::string ProbeMarker::raise() const
{
    const P::ProcessIdentity self = P::currentProcess();
    const QJsonObject object{{kPid, QString::number(self.id)},
                             {kStarted, QString::number(self.startTime)},
                             {kRaised, QString::number(QDateTime::currentMSecsSinceEpoch())}};
    // No flush to disk: the marker only has to outlive this process, not the machine.
    std::string error;
    if (P::replaceFile(nativePath(m_path), QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + '\n', false,
                       nullptr, &error))
        return {};
    return error.empty() ? std::string("it cannot be written") : error;
}

void ProbeMarker::lower() const
{
    // Another instance may have raised it again since: its marker is not ours to take away.
    const P::ProcessIdentity writer = writerOf(readMarker(m_path));
    if ((writer.known() && !(writer == P::currentProcess())) || !exists())
        return;
    QFile::remove(m_path);
}

bool ProbeMarker::raisedByRunningProbe(unsigned long limitMs) const
{
    const QJsonObject marker = readMarker(m_path);
    const P::ProcessIdentity writer = writerOf(marker);
    if (!writer.known() || writer == P::currentProcess() || !P::isRunning(writer))
        return false;
    const qint64 standing = QDateTime::currentMSecsSinceEpoch() - marker.value(kRaised).toString().toLongLong();
    return standing >= 0 && standing < static_cast<qint64>(limitMs);
}

ProbeMarker::Driver ProbeMarker::recordedDriver() const
{
    const QJsonObject object = readMarker(m_path);
    return {object.value(kRenderer).toString().toStdString(), object.value(kVersion).toString().toStdString()};
}

void ProbeMarker::recordDriver(const Driver& driver) const
{
    const QJsonObject object{{kRenderer, QString::fromStdString(driver.renderer)},
                             {kVersion, QString::fromStdString(driver.version)},
                             {QStringLiteral("recorded"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    // Written into the marker that stands, never in a new file: a marker that another start lowers
    // meanwhile is not brought back by this write.
    QFile file;
    if (!openMarker(file, m_path, true))
        return;
    file.resize(0);
    file.write(QJsonDocument(object).toJson());
}

} // namespace Zephra::Ogl
