/*
 * Writes each tracking call as one JSON object on its own line, appended to a file and echoed on
 * standard output. The tracking methods only gather the fields; write() adds the time and does the
 * output. TrackEvent also keeps the latest switch result in memory.
 */
#include "JsonLineTracker.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

JsonLineTracker::JsonLineTracker(const QString& filePath)
    : m_file(filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // A failed open is not fatal: write() then skips the file and still prints.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        std::fprintf(stderr, "[host] cannot open the tracking file %s\n", qPrintable(filePath));
}

unsigned int JsonLineTracker::Release() const
{
    // Kept in a local because the members are gone after the delete.
    const unsigned int count = m_refCount.ReleaseImpl();
    if (count == 0)
        delete this;
    return count;
}

void JsonLineTracker::write(const QJsonObject& fields)
{
    QJsonObject line = fields;
    line.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    const QByteArray json = QJsonDocument(line).toJson(QJsonDocument::Compact);
    if (m_file.isOpen()) {
        m_file.write(json + '\n');
        // Flushed per line, so that an abrupt end of the process does not lose lines still
        // buffered here.
        m_file.flush();
    }
    std::printf("[tracker] %s\n", json.constData());
    std::fflush(stdout);
}

void JsonLineTracker::StartSession()
{
    write({{QStringLiteral("call"), QStringLiteral("StartSession")}});
}

void JsonLineTracker::EndSession()
{
    write({{QStringLiteral("call"), QStringLiteral("EndSession")}});
}

void JsonLineTracker::SetUserProperty(const std::string& name, const std::string& value)
{
    write({{QStringLiteral("call"), QStringLiteral("SetUserProperty")},
           {QStringLiteral("name"), QString::fromStdString(name)},
           {QStringLiteral("value"), QString::fromStdString(value)}});
}

void JsonLineTracker::TrackScreen(const std::string& screenName)
{
    write({{QStringLiteral("call"), QStringLiteral("TrackScreen")},
           {QStringLiteral("screen"), QString::fromStdString(screenName)}});
}

void JsonLineTracker::TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters)
{
    // An event without RESULT leaves the earlier result in place.
    if (eventName == "OGL_SWITCH_RESULT" && parameters.count("RESULT"))
        m_lastSwitchResult = parameters.at("RESULT");
    // Nested in an object of their own, so a parameter named "call" or "time" cannot replace the
    // line's own field.
    QJsonObject values;
    for (const auto& [key, value] : parameters)
        values.insert(QString::fromStdString(key), QString::fromStdString(value));
    write({{QStringLiteral("call"), QStringLiteral("TrackEvent")},
           {QStringLiteral("event"), QString::fromStdString(eventName)},
           {QStringLiteral("parameters"), values}});
}
