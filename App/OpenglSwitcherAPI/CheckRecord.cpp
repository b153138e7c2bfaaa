/*
 * Keeps the outcome of start-up checks in a JSON file and lets its failure count stand in when the
 * host's settings hold a lower one. Updates read the whole record, change the fields the outcome
 * concerns and write everything back, so that details of earlier starts survive. Reading never
 * reports an error: what cannot be read or parsed comes back as default values.
 */
#include "CheckRecord.h"

#include "LogRecords.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace Zephra::App {

namespace {

// These keys are shared by read() and write(). Renaming one makes records already on disk read as
// if that field were missing.
const QString kReason = QStringLiteral("lastFailureReason");
const QString kFailedAt = QStringLiteral("lastFailureAt");
const QString kMode = QStringLiteral("probeMode");
const QString kMilliseconds = QStringLiteral("probeMilliseconds");
const QString kProbedAt = QStringLiteral("probedAt");
const QString kFailureCount = QStringLiteral("failureCount");

QString isoText(const QDateTime& time)
{
    // An invalid time is stored as an empty string, which read() turns back into an invalid time.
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
    // With no default label, a compiler can warn when a new mode is left out here.
    case Ogl::OglManager::ProbeMode::NotRun:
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
    // The read is bounded, so an oversized file cannot fill memory. Text that does not parse gives
    // an empty object, and each field then gets its default.
    const QJsonObject object = QJsonDocument::fromJson(file.read(256 * 1024)).object();
    record.lastFailureReason = object.value(kReason).toString();
    record.lastFailureAt = QDateTime::fromString(object.value(kFailedAt).toString(), Qt::ISODateWithMs);
    record.probeMode = object.value(kMode).toString();
    record.probeMilliseconds = object.value(kMilliseconds).toDouble();
    record.probedAt = QDateTime::fromString(object.value(kProbedAt).toString(), Qt::ISODateWithMs);
    // Tells a recorded count of 0 from a missing one, since toInt() gives 0 for both.
    record.hasFailureCount = object.value(kFailureCount).isDouble();
    record.failureCount = object.value(kFailureCount).toInt();
    return record;
}

bool CheckRecord::write(QString* error) const
{
    QDir().mkpath(QFileInfo(path()).absolutePath());
    const QJsonObject object{{kReason, lastFailureReason},
                             {kFailedAt, isoText(lastFailureAt)},
                             {kMode, probeMode},
                             {kMilliseconds, probeMilliseconds},
                             {kProbedAt, isoText(probedAt)},
                             {kFailureCount, failureCount}};
    // Replaced whole, so that a start that dies meanwhile leaves the old record or the new one.
    return replaceRegularFile(path(), QJsonDocument(object).toJson(), nullptr, error);
}

int failureCountToGoOn(int stored)
{
    const int count = stored;
    if (plantedAt(CheckRecord::path()))
        return count;
    const CheckRecord record = CheckRecord::read();
    // With 3 in the record, a stored 1 gives 3, while a stored 4 stays 4.
    if (!record.hasFailureCount || record.failureCount <= count)
        return count;
    OSA_LOG(LogRecords::FailureCountNotKept)
        << "The host's settings did not keep \"" << Names::FailureCountKey << "\" (they hold " << stored
        << ", the last failed start counted " << record.failureCount << "): the count goes on from " << record.failureCount;
    return record.failureCount;
}

void recordCheckOutcome(bool failed, const std::string& failureReason, int failureCount)
{
    const Ogl::OglManager::ProbeReport probe = Ogl::OglManager::GetInstance().GetProbeReport();
    // A pass with a child probe goes on to the full update below, so that its mode and duration
    // are recorded.
    if (!failed && probe.mode != Ogl::OglManager::ProbeMode::Child) {
        // A healthy start only ends a count that a failed one left: one look at the name, no write
        // unless there is one.
        if (!regularFileStamp(CheckRecord::path()).isValid())
            return;
        CheckRecord record = CheckRecord::read();
        // If the record holds 3 and this start passes with 0, the 0 is written and the last
        // failure's reason and time stay.
        if (record.failureCount <= failureCount)
            return;
        record.failureCount = failureCount;
        record.write();
        return;
    }
    // Something planted under the record's name is left alone, and the record is not kept.
    if (plantedAt(CheckRecord::path())) {
        reportNotRegular(CheckRecord::path());
        return;
    }
    CheckRecord record = CheckRecord::read();
    // Taken once, so a failure and the probe of the same start carry equal times.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    record.failureCount = failureCount;
    if (failed) {
        record.lastFailureReason = QString::fromStdString(failureReason);
        record.lastFailureAt = now;
    }
    // Without a probe, the earlier probe's fields stay. They may then belong to an older start
    // than the failure beside them, which comparing the two times shows.
    if (probe.mode != Ogl::OglManager::ProbeMode::NotRun) {
        record.probeMode = probeModeName(probe.mode);
        record.probeMilliseconds = probe.milliseconds;
        record.probedAt = now;
    }
    // Filled by a failed write; it may stay empty, hence the fallback text in the message.
    QString error;
    // Settings that cannot keep the count either would then count every failure as the first.
    if (!record.write(&error) && failed)
        OSA_LOG(LogRecords::FailureCountNotKept)
            << "The failure count cannot be kept in " << QDir::toNativeSeparators(CheckRecord::path()).toStdString()
            << " (" << (error.isEmpty() ? std::string("it cannot be written") : error.toStdString())
            << "): it rests on the host's settings alone";
}

} // namespace Zephra::App
