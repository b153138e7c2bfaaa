/*
 * Remembers across starts why the last check failed and how the probe last ran, as one small JSON
 * object in the user's local data folder. Each recorded outcome is a read, a change of the parts
 * this start knows about, and a write of the whole record, so the other parts carry over. Reading
 * never reports an error: whatever cannot be read comes back as a default value.
 */
#include "CheckRecord.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Zephra::App {

namespace {

// These names are the file's format: read and write share them, and renaming one makes the value
// in existing files read as absent.
const QString kReason = QStringLiteral("lastFailureReason");
const QString kFailedAt = QStringLiteral("lastFailureAt");
const QString kMode = QStringLiteral("probeMode");
const QString kMilliseconds = QStringLiteral("probeMilliseconds");
const QString kProbedAt = QStringLiteral("probedAt");

QString isoText(const QDateTime& time)
{
    // An invalid time is written as an empty text, which read turns back into an invalid
    // QDateTime.
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

} // namespace

QString probeModeName(Ogl::OglManager::ProbeMode mode)
{
    switch (mode) {
    case Ogl::OglManager::ProbeMode::InProcess:
        return QStringLiteral("in-process");
    case Ogl::OglManager::ProbeMode::Child:
        return QStringLiteral("child");
    case Ogl::OglManager::ProbeMode::NotRun:
        // NotRun shares the return after the switch, which also gives a value outside the
        // enumeration a name.
        break;
    }
    return QStringLiteral("not run");
}

QString CheckRecord::path()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return dir + QLatin1Char('/') + QLatin1String(FileName);
}

CheckRecord CheckRecord::read()
{
    CheckRecord record;
    QFile file;
    if (!openRegularFile(file, path()))
        return record;
    // Reading stops at 262144 bytes. A longer file is cut there, and JSON cut short does not
    // parse, so the object is empty and the fields below get their defaults.
    const QJsonObject object = QJsonDocument::fromJson(file.read(256 * 1024)).object();
    record.lastFailureReason = object.value(kReason).toString();
    record.lastFailureAt = QDateTime::fromString(object.value(kFailedAt).toString(), Qt::ISODateWithMs);
    record.probeMode = object.value(kMode).toString();
    record.probeMilliseconds = object.value(kMilliseconds).toDouble();
    record.probedAt = QDateTime::fromString(object.value(kProbedAt).toString(), Qt::ISODateWithMs);
    return record;
}

void CheckRecord::write() const
{
    // The data folder may not exist yet on a user's first start, and path() only composes the name
    // without creating anything.
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const QJsonObject object{{kReason, lastFailureReason},
                             {kFailedAt, isoText(lastFailureAt)},
                             {kMode, probeMode},
                             {kMilliseconds, probeMilliseconds},
                             {kProbedAt, isoText(probedAt)}};
    // Replaced whole, so that a start that dies meanwhile leaves the old record or the new one.
    replaceRegularFile(path(), QJsonDocument(object).toJson());
}

void recordCheckOutcome(bool failed, const std::string& failureReason)
{
    const Ogl::OglManager::ProbeReport probe = Ogl::OglManager::GetInstance().GetProbeReport();
    // A pass is recorded only when the probe ran in a child; a failure is recorded however the
    // probe ran, or if it did not.
    if (!failed && probe.mode != Ogl::OglManager::ProbeMode::Child)
        return;
    // Something planted under the record's name is left alone, and the record is not kept.
    if (plantedAt(CheckRecord::path())) {
        reportNotRegular(CheckRecord::path());
        return;
    }
    // Starting from the stored record keeps what this start does not set: after a failure on
    // Monday, a child-probe pass on Tuesday updates the probe fields and leaves Monday's reason
    // and time in place.
    CheckRecord record = CheckRecord::read();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (failed) {
        record.lastFailureReason = QString::fromStdString(failureReason);
        record.lastFailureAt = now;
    }
    // When a start fails without a probe, the mode, duration and time of the last recorded probe
    // stay, so probedAt can be older than lastFailureAt. When both blocks run, the two times are
    // equal.
    if (probe.mode != Ogl::OglManager::ProbeMode::NotRun) {
        record.probeMode = probeModeName(probe.mode);
        record.probeMilliseconds = probe.milliseconds;
        record.probedAt = now;
    }
    record.write();
}

} // namespace Zephra::App
