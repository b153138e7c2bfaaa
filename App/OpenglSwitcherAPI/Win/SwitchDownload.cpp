#include "OpenglSwitcherImpl.h"

#include "DownloadAddresses.h"
#include "DownloadLimits.h"
#include "LogRecords.h"
#include "ModuleIntake.h"
#include "SwitchResult.h"

#include <DownloadManager.h>
#include <WidgetStyle.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>

#include <limits>
#include <string>

namespace Zephra::App {

void OpenglSwitcherImpl::createProgressDialog()
{
    if (progressDialog)
        return;

    progressDialog = new QProgressDialog(parent.data());
    progressDialog->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    progressDialog->setModal(true);
    progressDialog->setAutoClose(false);
    progressDialog->setAutoReset(false);
    progressDialog->setRange(0, 100);
    // QProgressDialog shows itself by its own timer once its minimum duration has passed after a
    // report of 0 %, even after the wait has hidden it; only the wait's exec() may show this one.
    progressDialog->setMinimumDuration(std::numeric_limits<int>::max());
    progressDialog->reset();
    if (parent)
        progressDialog->setWindowIcon(parent->windowIcon());

    // Qt's own cancel would reset and hide the dialog at once. Qt 5 makes that connection by name
    // and Qt 6 by member pointer, and each form of disconnect undoes only its own form.
    QObject::disconnect(progressDialog.data(), SIGNAL(canceled()), progressDialog.data(), SLOT(cancel()));
    QObject::disconnect(progressDialog.data(), &QProgressDialog::canceled, progressDialog.data(),
                        &QProgressDialog::cancel);
    QObject::connect(progressDialog.data(), &QProgressDialog::canceled, progressDialog.data(),
                     [this] { onDownloadCanceled(); }, Qt::DirectConnection);

    if (QProgressBar* bar = progressDialog->findChild<QProgressBar*>())
        bar->setTextVisible(false);

    if (!cancelButton)
        cancelButton = new QPushButton(progressDialog.data());
    Util::ApplyWidgetStyle(cancelButton.data(), QStringLiteral("rejectButton"), "styleHint");
    cancelButton->setText(QCoreApplication::translate("OpenglSwitchHelper", "Cancel"));
    progressDialog->setWindowTitle(QCoreApplication::translate("OpenglSwitchHelper", "OpenGL implementation change"));
    progressDialog->setCancelButton(cancelButton.data());
}

bool OpenglSwitcherImpl::waitForDownload()
{
    if (!downloadManager) {
        // The manager went with the parent widget: there is nothing to download with.
        reportResult(OpenglSwitchResult::DownloadFailed);
        return false;
    }

    // Said before the progress dialog: without a digest or a key the module that arrives will be
    // refused, and without TLS nothing arrives from an https server.
    moduleTrustConfigured();
    downloadServerReachable();

    const std::weak_ptr<int> alive = lifeToken;
    bool cancelled = false;
    bool finished = false;
    createProgressDialog();
    // A cancel during an earlier wait greyed the button; this wait may be cancelled again.
    if (cancelButton)
        cancelButton->setEnabled(true);

    const QMetaObject::Connection cancelConnection = QObject::connect(
        progressDialog.data(), &QProgressDialog::canceled, [&cancelled] { cancelled = true; });
    const QMetaObject::Connection finishConnection = QObject::connect(
        downloadManager.data(), &Util::DownloadManager::DownloadComplete, [&finished] { finished = true; });

    downloadManager->Download(QUrl(softwareModuleUrl()), QString());

    while (!finished && downloadManager) {
        if (progressDialog) {
            progressDialog->exec();
        } else {
            QEventLoop loop;
            QObject::connect(downloadManager.data(), &Util::DownloadManager::DownloadComplete, &loop, &QEventLoop::quit);
            QObject::connect(downloadManager.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (alive.expired())
            break;
        // The dialog closed while the download goes on (Escape, a window manager close): that is a
        // cancel too, and the wait lasts until the manager has finished the download.
        if (!finished && !cancelled && downloadManager) {
            cancelled = true;
            if (!onDownloadCanceled())
                break;
        }
    }

    QObject::disconnect(cancelConnection);
    QObject::disconnect(finishConnection);
    if (alive.expired())
        return false;
    if (!finished)
        reportResult(OpenglSwitchResult::DownloadFailed);
    return cancelled;
}

void OpenglSwitcherImpl::onDownloadProgress(double fraction, const QUrl&)
{
    if (!progressDialog)
        return;
    const int percent = static_cast<int>(fraction * 100.0 + 0.5);
    progressDialog->setValue(percent);
    progressDialog->setLabelText(
        QCoreApplication::translate("QObject", "Downloading required modules. Completed %1 %. Please Wait.")
            .arg(percent));
    const QSize size = progressDialog->sizeHint();
    progressDialog->setMinimumSize(size);
    progressDialog->setMaximumSize(size);
}

bool OpenglSwitcherImpl::onDownloadCanceled()
{
    // A greyed button means this wait was cancelled already (Escape or a close may signal again).
    if (cancelButton && !cancelButton->isEnabled())
        return true;
    if (cancelButton)
        cancelButton->setEnabled(false);
    if (downloadManager)
        downloadManager->Cancel(QUrl(softwareModuleUrl()));
    const bool alive = reportResult(OpenglSwitchResult::DownloadDeclined);
    OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::None);
    return alive;
}

namespace {

std::string failureReason(int status, const QString& error)
{
    switch (status) {
    case Util::DownloadManager::TimedOut:
        // Nothing at all for the inactivity limit, or too little for the progress floor: the manager says which.
        if (!error.isEmpty())
            return error.toStdString();
        return "nothing arrived for " + std::to_string(downloadInactivityLimitMs()) + " ms";
    case Util::DownloadManager::TooLarge:
        return "larger than " + std::to_string(maximumArchiveBytes()) + " bytes";
    default:
        return "status " + std::to_string(status) + (error.isEmpty() ? std::string() : " (" + error.toStdString() + ")");
    }
}

void logDownloadFailure(int status, const QString& error)
{
    if (status == Util::DownloadManager::Cancelled)
        return;  // the user's choice, reported as such
    OSA_LOG(LogRecords::ModuleDownloadFailed)
        << "Download of " << softwareModuleUrl().toStdString() << " failed: " << failureReason(status, error);
}

} // namespace

void OpenglSwitcherImpl::onDownloadComplete(int status, const QUrl&, const QString& path)
{
    if (status != 0)
        logDownloadFailure(status, downloadManager ? downloadManager->ErrorString() : QString());
    const bool alive = status == 0 ? takeInModule(path) : reportResult(OpenglSwitchResult::DownloadFailed);
    // Released during the report, the destructor has hidden the dialog already.
    if (alive && progressDialog)
        progressDialog->hide();
}

} // namespace Zephra::App
