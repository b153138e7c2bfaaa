#pragma once

#include "OpenglSwitcherAPI.h"

#include <IApplicationTrackerWrapper.h>
#include <RefCountImpl.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QPushButton;
class QUrl;
class QWidget;

namespace Zephra::Util {
class DownloadManager;
}

namespace Zephra::App {

struct UnpackedModule;

class OpenglSwitcherImplTestAccess;

// The switcher object behind IOpenglSwitcher: one switchImplementation() call is one attempt.
class OpenglSwitcherImpl : public virtual IOpenglSwitcher
{
public:
    explicit OpenglSwitcherImpl(QWidget* parentWidget);

    unsigned int AddRef() const override;
    unsigned int GetRefCount() const override;
    unsigned int Release() const override;

    bool switchImplementation(const std::function<bool()>& appCheck, int confirmed, int reason,
                              const boost::intrusive_ptr<Tracking::IApplicationTracker>& tracker) override;

protected:
    ~OpenglSwitcherImpl() override;

private:
    friend class OpenglSwitcherImplTestAccess;

    bool runSwitch(int confirmed, const std::function<bool()>& appCheck);
    bool prepareModule(bool downloaded, bool installed);

    bool waitForDownload();
    void createProgressDialog();
    void onDownloadProgress(double fraction, const QUrl& url);
    void onDownloadComplete(int status, const QUrl& url, const QString& path);
    bool onDownloadCanceled();  // false when the object was released during its report

    bool takeInModule(const QString& downloadedPath);
    // Takes the candidate as the module when its digest is trusted or a pinned key signed its
    // statement; otherwise deletes it and reports.
    bool acceptModule(const QString& modulePathCandidate, const UnpackedModule& module);

    bool launchSwitcher();
    // Sends one result; false when the host released this object meanwhile, which then must not be touched.
    bool reportResult(const std::string& value);

    RefCountImpl refCount;
    bool badModule;
    QPointer<QProgressDialog> progressDialog;
    QPointer<QPushButton> cancelButton;
    QPointer<QWidget> parent;
    // Guarded: the manager dies with the parent widget, which may go before this object.
    QPointer<Util::DownloadManager> downloadManager;
    boost::intrusive_ptr<Tracking::IApplicationTrackerWrapper> trackerWrapper;
    QString modulePath;
    // The host may release its last reference from inside a nested event loop of a running switch;
    // the steps around those loops look at this before they touch the object again.
    std::shared_ptr<int> lifeToken;
    bool switching = false;  // an attempt is under way, waiting in one of its nested event loops
};

} // namespace Zephra::App
