#include "OpenglSwitcherImpl.h"

#include "DownloadAddresses.h"
#include "DownloadLimits.h"
#include "LogRecords.h"
#include "ModuleIntake.h"
#include "SwitchResult.h"

#include <AlertBox.h>
#include <ApplicationTrackerWrapperDefault.h>
#include <DownloadFolder.h>
#include <DownloadManager.h>
#include <InternetConnection.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QUrl>

#include <map>

namespace Zephra::App {

namespace {

const QFlags<Qt::WindowType> kBoxFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;

QString switchTitle()
{
    return QCoreApplication::translate("OpenglSwitchHelper", "OpenGL implementation change");
}

} // namespace

OpenglSwitcherImpl::OpenglSwitcherImpl(QWidget* parentWidget)
    : refCount()
    , badModule(false)
    , progressDialog()
    , cancelButton()
    , parent(parentWidget)
    , downloadManager(new Util::DownloadManager(parentWidget))
    , trackerWrapper(new Tracking::ApplicationTrackerWrapperDefault())
    , modulePath()
    , lifeToken(std::make_shared<int>(0))
{
    downloadManager->SetSizeLimit(maximumArchiveBytes());
    downloadManager->SetInactivityLimit(downloadInactivityLimitMs());
    downloadManager->SetProgressFloor(downloadFloorBytes(), downloadFloorWindowMs());
    QObject::connect(downloadManager.data(), &Util::DownloadManager::DownloadComplete, downloadManager.data(),
            [this](int status, const QUrl& url, const QString& path) { onDownloadComplete(status, url, path); },
            Qt::DirectConnection);
    QObject::connect(downloadManager.data(), &Util::DownloadManager::Progress, downloadManager.data(),
            [this](double fraction, const QUrl& url) { onDownloadProgress(fraction, url); }, Qt::DirectConnection);
}

OpenglSwitcherImpl::~OpenglSwitcherImpl()
{
    lifeToken.reset();
    // The handlers capture this object; the manager and the dialog may outlive it with their parent.
    if (downloadManager) {
        QObject::disconnect(downloadManager.data(), &Util::DownloadManager::DownloadComplete, downloadManager.data(), nullptr);
        QObject::disconnect(downloadManager.data(), &Util::DownloadManager::Progress, downloadManager.data(), nullptr);
    }
    if (progressDialog)
        QObject::disconnect(progressDialog.data(), &QProgressDialog::canceled, progressDialog.data(), nullptr);

    if (downloadManager && downloadManager->IsBusy())
        downloadManager->Cancel(QUrl(softwareModuleUrl()));
    if (!modulePath.isEmpty()) {
        QFile::remove(modulePath);
        QFile::remove(statementPathOf(modulePath));
    }
    // This process's download folder goes once nothing is left in it; a later run clears it otherwise.
    const QString transferFolder = Util::PrivateTransferFolderPath();
    if (!transferFolder.isEmpty())
        QDir().rmdir(transferFolder);
    // A wait still running in the dialog's exec() ends now; nothing would hide the dialog later.
    if (progressDialog)
        progressDialog->hide();
    // Without a parent widget nobody else owns what this object created.
    if (downloadManager && !downloadManager->parent())
        delete downloadManager.data();
    if (progressDialog && !progressDialog->parent())
        delete progressDialog.data();
}

unsigned int OpenglSwitcherImpl::AddRef() const
{
    return refCount.AddRefImpl();
}

unsigned int OpenglSwitcherImpl::GetRefCount() const
{
    return refCount.GetRefCountImpl();
}

unsigned int OpenglSwitcherImpl::Release() const
{
    // The count is kept in a local because no member may be read after the delete. Since the last
    // Release deletes the object, it must have been created with new.
    const unsigned int count = refCount.ReleaseImpl();
    if (count == 0)
        delete this;
    return count;
}

bool OpenglSwitcherImpl::switchImplementation(const std::function<bool()>& appCheck, int confirmed, int reason,
                                              const boost::intrusive_ptr<Tracking::IApplicationTracker>& tracker)
{
    // A call from the host's own events while an attempt of this object waits in a nested event loop
    // would stack a second wait on the same dialog that could never end; it is refused and changes nothing.
    if (switching)
        return false;
    switching = true;
    // Taken while the object surely exists; after runSwitch returns, lifeToken itself may be gone.
    const std::weak_ptr<int> alive = lifeToken;

    // Reason 3 marks the present module as bad, so prepareModule downloads again even when a file
    // is there.
    badModule = (reason == 3);
    trackerWrapper->SetTracker(tracker);
    // Copied because the caller's function object might not outlast the nested event loops.
    const std::function<bool()> check = appCheck;
    const bool result = runSwitch(confirmed, check);
    if (!alive.expired())
        switching = false;
    // The request is static state, so this reset is valid even when the object has been destroyed.
    if (!result)
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::None);
    return result;
}

bool OpenglSwitcherImpl::runSwitch(int confirmed, const std::function<bool()>& appCheck)
{
    const std::weak_ptr<int> alive = lifeToken;
    // Asking for what already runs ends here without a box or a report.
    if (OpenglSwitchHelper::currentImplementation() == OpenglSwitchHelper::requestedImplementation())
        return false;

    // Any value other than 0 skips the question.
    if (confirmed == 0) {
        Util::AlertBox box(0, switchTitle(),
                           QCoreApplication::translate("OpenglSwitchHelper",
                                                       "<b>In order to change OpenGL implementation application "
                                                       "restart is needed</b><br>Do you want to continue?"),
                           QMessageBox::Ok | QMessageBox::Cancel, parent.data(), kBoxFlags);
        const QMessageBox::StandardButton answer = box.Exec();
        if (alive.expired())
            return false;
        if (answer != QMessageBox::Ok) {
            // The returned flag can be ignored, as nothing of the object is used before the
            // return.
            reportResult(OpenglSwitchResult::SwitchDeclined);
            return false;
        }
    }

    // None gets past the first comparison because the current implementation is either System or
    // Software. Testing after the box also catches a request withdrawn while it was open.
    if (OpenglSwitchHelper::requestedImplementation() == OpenglImplementation::None)
        return false;

    // Both answers are taken before prepareModule, so they describe the folder as it was before a
    // download.
    const bool downloaded = OpenglSwitchHelper::downloadedSoftwareImplementationExist();
    const bool installed = OpenglSwitchHelper::softwareImplementationExist();
    if (!prepareModule(downloaded, installed)) {
        // prepareModule may have returned because the object is gone; only static state is touched
        // here.
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::None);
        return false;
    }

    if (appCheck) {
        const bool passed = appCheck();
        if (alive.expired())
            return false;
        if (!passed) {
            reportResult(OpenglSwitchResult::AppCheckFailed);
            return false;
        }
    }

    return launchSwitcher();
}

// Makes sure there is a module to switch with, downloading one if necessary. The result of a
// download arrives through modulePath, which the completion handler leads to, not through a return
// value.
bool OpenglSwitcherImpl::prepareModule(bool downloaded, bool installed)
{
    const std::weak_ptr<int> alive = lifeToken;
    const bool considered =
        OpenglSwitchHelper::requestedImplementation() == OpenglImplementation::Software && modulePath.isEmpty();
    // An installed file with badModule false gives needed = false, while the same file with
    // badModule true gives needed = true. A request for System, or a module already held from an
    // earlier attempt, never starts a download.
    const bool needed = considered && !((downloaded || installed) && !badModule);
    if (needed) {
        const bool online = IsInternetConnectionAvailable();
        if (alive.expired())
            return false;
        if (!online) {
            OSA_LOG(LogRecords::NoConnectionForDownload)
                << "No connection for the software module download from " << softwareModuleUrl().toStdString()
                << ": " << LastConnectivityProbeFailure().toStdString();
            Util::AlertBox box(0, switchTitle(),
                               QCoreApplication::translate("OpenglSwitchHelper",
                                                           "No Internet connection found. To fix this error an "
                                                           "active connection to Internet is needed. Please check "
                                                           "your network adapter settings."),
                               QMessageBox::Ok, parent.data(), kBoxFlags);
            box.Exec();
            if (alive.expired())
                return false;
            reportResult(OpenglSwitchResult::NoNetwork);
            return false;
        }
        // True means only that the user cancelled. A failed download returns false as well and is
        // noticed below by the empty modulePath.
        const bool cancelled = waitForDownload();
        if (cancelled || alive.expired())
            return false;
    }

    // This holds for a switch to System too: with no file in the folder and no module taken in,
    // there is nothing to switch.
    if (!downloaded && modulePath.isEmpty() && !installed)
        return false;
    // Compared again because the request may have changed while a nested event loop ran.
    return OpenglSwitchHelper::currentImplementation() != OpenglSwitchHelper::requestedImplementation();
}

bool OpenglSwitcherImpl::reportResult(const std::string& value)
{
    // Taken before the event goes out, so that the answer comes from a local and not from a member
    // of a destroyed object.
    const std::weak_ptr<int> alive = lifeToken;
    const std::map<std::string, std::string> parameters{{OpenglSwitchResult::ResultKey, value}};
    // The host's tracker may drop the last reference to this object while it takes the event; the
    // wrapper then has to outlive the call it is in.
    const boost::intrusive_ptr<Tracking::IApplicationTrackerWrapper> wrapper = trackerWrapper;
    wrapper->TrackEvent(OpenglSwitchResult::EventName, parameters);
    return !alive.expired();
}

} // namespace Zephra::App
