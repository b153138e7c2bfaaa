#pragma once

#include "OpenglSwitcherImpl.h"

#include <DownloadManager.h>
#include <IApplicationTracker.h>
#include <TrackerBase.h>

#include <QByteArray>
#include <QProgressDialog>
#include <QPushButton>
#include <QString>
#include <QStringList>

#include <boost/intrusive_ptr.hpp>

#include <functional>
#include <string>
#include <vector>

namespace OsaTest {

// A tracker that keeps the "RESULT" value of every event in order.
class RecordingTracker : public OsaTest::TrackerBase
{
public:
    void TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override;

    std::vector<std::string> results;  // "RESULT" values, or "<event>?" for anything unexpected
    std::function<void(const std::string&)> onEvent;  // called with each value as it arrives

private:
    ~RecordingTracker() override = default;
};

struct ZipEntry
{
    QString name;
    QByteArray data;
};

// Writes a real zip archive (deflated members) with QuaZip.
bool writeZip(const QString& path, const std::vector<ZipEntry>& entries);

QString sha256Hex(const QByteArray& data);
QByteArray readAll(const QString& path);
bool writeFile(const QString& path, const QByteArray& data);
QStringList entriesOf(const QString& directory);  // file names, hidden ones included, sorted

// Closes a modal dialog that has stayed open for dialogTimeoutMs (so an unanswered dialog fails the
// test instead of hanging), and ends the process after processDeadlineMs whatever happens.
void armWatchdog(int dialogTimeoutMs, int processDeadlineMs);
bool watchdogFired();

} // namespace OsaTest

namespace Zephra::App {

// Reaches the private parts of a switcher object for tests.
class OpenglSwitcherImplTestAccess
{
public:
    explicit OpenglSwitcherImplTestAccess(const boost::intrusive_ptr<IOpenglSwitcher>& switcher)
        : m_impl(dynamic_cast<OpenglSwitcherImpl*>(switcher.get()))
    {
    }

    QString& modulePath() { return m_impl->modulePath; }
    bool& badModule() { return m_impl->badModule; }
    QProgressDialog* progressDialog() { return m_impl->progressDialog.data(); }
    QPushButton* cancelButton() { return m_impl->cancelButton.data(); }
    Util::DownloadManager* downloadManager() { return m_impl->downloadManager.data(); }
    void setTracker(const boost::intrusive_ptr<Tracking::IApplicationTracker>& tracker)
    {
        m_impl->trackerWrapper->SetTracker(tracker);
    }
    bool waitForDownload() { return m_impl->waitForDownload(); }
    void takeInModule(const QString& path) { m_impl->takeInModule(path); }
    bool launchSwitcher() { return m_impl->launchSwitcher(); }

private:
    OpenglSwitcherImpl* m_impl;
};

} // namespace Zephra::App
