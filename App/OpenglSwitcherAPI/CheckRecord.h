#pragma once

#include "platform/Names.h"

#include <OglManager.h>

#include <QDateTime>
#include <QString>

#include <string>

namespace Zephra::App {

// What support needs to know about earlier starts, kept in a small file beside the probe's
// marker in the user's data folder: the last failure reason and how the probe ran. A start that
// passes with the in-process probe leaves the file alone, so a healthy start pays nothing for it.
struct CheckRecord
{
    static constexpr const char* FileName = Names::CheckRecord;

    QString lastFailureReason;
    QDateTime lastFailureAt;  // invalid when no failure was recorded
    QString probeMode;        // "in-process" or "child"
    double probeMilliseconds = 0;
    QDateTime probedAt;

    static QString path();
    static CheckRecord read();
    void write() const;
};

// Called by the start-up check once it knows its outcome; failureReason is the logged reason.
void recordCheckOutcome(bool failed, const std::string& failureReason);

// The probe's mode as the diagnostics and the record name it.
QString probeModeName(Ogl::OglManager::ProbeMode mode);

} // namespace Zephra::App
