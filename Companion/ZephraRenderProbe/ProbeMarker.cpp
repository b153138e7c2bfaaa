#include "ProbeMarker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace Zephra::Ogl {

namespace {

const QString kRenderer = QStringLiteral("renderer");
const QString kVersion = QStringLiteral("version");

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
    return QFileInfo::exists(m_path);
}

void ProbeMarker::raise() const
{
    // Plain write, no flush to disk: the marker only has to outlive this process, not the machine.
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("in-process probe, pid " + QByteArray::number(QCoreApplication::applicationPid()) + '\n');
}

void ProbeMarker::lower() const
{
    QFile::remove(m_path);
}

ProbeMarker::Driver ProbeMarker::recordedDriver() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(file.read(64 * 1024)).object();
    return {object.value(kRenderer).toString().toStdString(), object.value(kVersion).toString().toStdString()};
}

void ProbeMarker::recordDriver(const Driver& driver) const
{
    if (!exists())
        return;
    const QJsonObject object{{kRenderer, QString::fromStdString(driver.renderer)},
                             {kVersion, QString::fromStdString(driver.version)},
                             {QStringLiteral("recorded"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}};
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(object).toJson());
        file.commit();
    }
}

} // namespace Zephra::Ogl
