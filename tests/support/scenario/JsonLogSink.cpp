/*
 * Turns each glog record that reaches the sink into one JSON line on stdout, by way of emitLine.
 */
#include "JsonLogSink.h"

#include "Scenario.h"

#include <QJsonObject>

namespace OsaScenario {

void JsonLogSink::send(google::LogSeverity severity, const char* fullFilename, const char* /*baseFilename*/,
                       int line, const google::LogMessageTime& /*time*/, const char* message,
                       size_t messageLength)
{
    // The text is cut by messageLength because glog does not promise a terminating zero after the
    // message.
    emitLine({{QStringLiteral("type"), QStringLiteral("log")},
              {QStringLiteral("file"), QString::fromUtf8(fullFilename)},
              {QStringLiteral("line"), line},
              {QStringLiteral("severity"), QString::fromLatin1(google::GetLogSeverityName(severity))},
              {QStringLiteral("text"), QString::fromUtf8(message, static_cast<int>(messageLength))}});
}

} // namespace OsaScenario
