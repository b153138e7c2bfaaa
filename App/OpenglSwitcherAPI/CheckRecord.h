#pragma once

#include "platform/Names.h"

#include <OglManager.h>

#include <QDateTime>
#include <QString>

#include <string>

namespace Zephra::App {

// What support needs to know about earlier starts, kept in a small file beside the probe's
// marker in the user's data folder: the last failure reason, the failure count it left and how the
// probe ran. A start that passes with the in-process probe leaves the file alone, so a healthy start
// pays nothing for it, unless the record still holds a count to end.
struct CheckRecord
{
    static constexpr const char* FileName = Names::CheckRecord;

    QString lastFailureReason;
    QDateTime lastFailureAt;  // invalid when no failure was recorded
    // The failure count the last check wrote to the host's settings, for settings that cannot keep it.
    int failureCount = 0;
    bool hasFailureCount = false;  // false for a record written before it kept the count
    QString probeMode;        // "in-process" or "child"
    double probeMilliseconds = 0;
    QDateTime probedAt;

    static QString path();
    static CheckRecord read();
    // False, with *error naming the system's reason, when the record cannot be written.
    bool write(QString* error = nullptr) const;
};

// Called by the start-up check once it knows its outcome; failureReason is the logged reason and
// failureCount the count the check writes to the host's settings.
void recordCheckOutcome(bool failed, const std::string& failureReason, int failureCount);

// The failure count to go on from after a failed probe: the host's stored count (a negative one
// included, which asks the user to contact support), or the check record's when the settings lost
// it (with a WARNING).
int failureCountToGoOn(int stored);

// The probe's mode as the diagnostics and the record name it.
QString probeModeName(Ogl::OglManager::ProbeMode mode);

} // namespace Zephra::App
