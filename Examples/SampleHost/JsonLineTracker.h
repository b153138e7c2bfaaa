#pragma once

#include <IApplicationTracker.h>
#include <RefCountImpl.h>

#include <QFile>

#include <string>

// A usage tracker that writes every call as one JSON line to a file and, prefixed, to stdout.
class JsonLineTracker final : public Zephra::Tracking::IApplicationTracker
{
public:
    explicit JsonLineTracker(const QString& filePath);

    unsigned int AddRef() const override { return m_refCount.AddRefImpl(); }
    unsigned int GetRefCount() const override { return m_refCount.GetRefCountImpl(); }
    unsigned int Release() const override;

    void StartSession() override;
    void EndSession() override;
    void SetUserProperty(const std::string& name, const std::string& value) override;
    void TrackScreen(const std::string& screenName) override;
    void TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override;

    // The "RESULT" of the last "OGL_SWITCH_RESULT" tracked; empty before one.
    std::string lastSwitchResult() const { return m_lastSwitchResult; }

private:
    ~JsonLineTracker() override = default;
    void write(const QJsonObject& line);

    Zephra::RefCountImpl m_refCount;
    QFile m_file;
    std::string m_lastSwitchResult;
};
