/*
 * Runs the start-up check that decides whether the host can go on with OpenGL and, when it fails,
 * asks the user what to do. InitializeOpengl drives it: it probes, shows a notice left by an
 * earlier switch, under the Strict strategy consults the devices list, records the outcome, and on
 * failure chooses an error, shows the dialog and turns the answer into a status. OpenglCheckState
 * carries the result from step to step, so their order matters. The failure count and the notice
 * flag live in the host's settings and link one start to the next.
 */
#include "OpenglInitializer.h"

#include "CheckRecord.h"
#include "ICustomizationManager.h"
#include "ILinksManager.h"
#include "ISettingsManager.h"
#include "LogRecords.h"
#include "OpenglErrorDialog.h"
#include "RegularFile.h"
#include "platform/Names.h"

#include <AlertBox.h>
#include <OglManager.h>

#include <QCoreApplication>
#include <QIcon>
#include <QPointer>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception_ptr.hpp>

#include <exception>
#include <limits>

namespace Zephra::App {

namespace {

const std::string kFailureCountKey = Names::FailureCountKey;
// Set by handleDialogChoice when a Strict check asks for the software implementation, and used up
// by showPendingSwitchDescription on a later start whose probe succeeds.
const std::string kShowSwitchDescriptionKey = Names::ShowSwitchDescriptionKey;

QIcon windowIconOf(const ICustomizationManager& customization)
{
    // The local string keeps the bytes behind c_str() alive while QString decodes them as UTF-8.
    const std::string path = customization.windowIconPath();
    return QIcon(QString::fromUtf8(path.c_str()));
}

// A dialog whose parent may be destroyed by the host while the dialog's own event loop runs, which
// takes the dialog with it; so it is guarded rather than a stack object that would be deleted twice.
class ScopedErrorDialog
{
public:
    ScopedErrorDialog(QWidget* parent, const std::shared_ptr<ICustomizationManager>& customization,
                      const std::shared_ptr<ILinksManager>& links, OpenglErrorType errorType,
                      InitializationStrategy strategy)
        : m_dialog(new OpenglErrorDialog(parent, customization, links, errorType, strategy))
    {
    }
    // If the parent has already destroyed the dialog, the pointer is null and the delete does
    // nothing.
    ~ScopedErrorDialog() { delete m_dialog.data(); }

    // With a copy, the first guard to go would delete the dialog while the other still used it.
    ScopedErrorDialog(const ScopedErrorDialog&) = delete;
    ScopedErrorDialog& operator=(const ScopedErrorDialog&) = delete;

    // Gives null once the dialog is gone, so after exec() callers must ask alive() before using
    // it.
    OpenglErrorDialog* operator->() const { return m_dialog.data(); }
    bool alive() const { return !m_dialog.isNull(); }

private:
    // QPointer turns null by itself when the dialog is destroyed, which is what alive() and the
    // destructor rely on.
    QPointer<OpenglErrorDialog> m_dialog;
};

void showNoConnectionMessage()
{
    // The English text is also the key of the translation, under an empty context, so a change of
    // wording needs its translations changed as well.
    const QString text = QCoreApplication::translate(
        "", "No Internet connection found. To fix this error an active connection to Internet is needed. "
            "Please check your network adapter settings.");
    const QString title = QCoreApplication::translate("", "OpenGL implementation change");
    Util::AlertBox box(Util::AlertBox::Information, title, text, QMessageBox::Ok, nullptr,
                       Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.Exec();
}

} // namespace

namespace {

// A probe program that could not be started says nothing of the driver; the probe then ran here,
// and the people who deploy the host need to know the program is missing.
void reportProbeNotice()
{
    const Ogl::OglManager::ProbeReport report = Ogl::OglManager::GetInstance().GetProbeReport();
    // Independent of the two cases below, so one probe can lead to this report and one of theirs.
    if (!report.plantedMarker.empty())
        reportNotRegular(QString::fromStdString(report.plantedMarker));
    const std::string& notice = report.notice;
    // A marker that could not be raised leaves no trace of a crash for the next start: the probe
    // program was asked, and when it could not start either, the probe ran here unguarded.
    if (!report.markerFailure.empty()) {
        // Folds the notice into the marker's message, so that a start with both problems writes
        // one record instead of two. An empty notice means that the probe process did run.
        const std::string how = notice.empty()
                                    ? std::string("OpenGL probed in the probe process, so that a crash in the driver cannot end the host")
                                    : "OpenGL probed in the host's process without it, because " + notice;
        OSA_LOG(LogRecords::ProbeMarkerNotRaised)
            << "The OpenGL probe's marker cannot be raised (" << report.markerFailure << "): " << how;
    } else if (!notice.empty()) {
        OSA_LOG(LogRecords::ProbedInHostAfterCrash)
            << "OpenGL probed in the host's process after an earlier start ended inside the probe, because "
            << notice;
    }
}

} // namespace

void probeOpenglCapability(OpenglStatus& status, std::string& failureReason)
{
    // Set first, so that each path that throws or finds too low a version leaves Failed behind;
    // only a capability of 3 or more changes it. On success failureReason is left as the caller
    // passed it.
    status = OpenglStatus::Failed;
    try {
        const Ogl::OglCapability capability = Ogl::OglManager::GetInstance().GetOglVersion();
        if (static_cast<std::int32_t>(capability) >= 3)
            status = OpenglStatus::Ok;
        else
            failureReason = "OglManager::GetOglVersion() returned unsupported version";
    } catch (const std::exception& e) {
        failureReason = "std::exception has been thrown in OglManager::GetOglVersion(). Diag info = "
                        + boost::diagnostic_information(e);
    } catch (...) {
        failureReason = "Unknown exception has been thrown in OglManager::GetOglVersion(). Diag info = "
                        + boost::diagnostic_information(boost::current_exception());
    }
    // Outside the try block, because how the probe was run is worth reporting whether it succeeded
    // or failed.
    reportProbeNotice();
}

// Expects the count with the present failure already added, as InitializeOpengl passes it, so a
// first failure arrives as 1 and not 0.
void OpenglCheckState::chooseErrorAndSuggestion(bool usingSoftware, int failureCount)
{
    const bool installed = OpenglSwitchHelper::softwareImplementationExist();

    // Without any software implementation, a count of 1 gives OutdatedDriver and the advice to
    // update the driver; a count of 2 gives UnsupportedVersion and the offer to switch. When
    // software is already in use, the error type stays as it was, and the default UnknownError
    // leads to ContactSupport.
    if (strategy == InitializationStrategy::Tolerant) {
        if (!usingSoftware) {
            if (installed)
                errorType = OpenglErrorType::UnknownError;
            else if (failureCount == 1)
                errorType = OpenglErrorType::OutdatedDriver;
            else if (failureCount > 1)
                errorType = OpenglErrorType::UnsupportedVersion;
        }
        switch (errorType) {
        case OpenglErrorType::OutdatedDriver:
            suggestion = OpenglSuggestion::UpdateDriver;
            break;
        case OpenglErrorType::UnsupportedVersion:
            suggestion = OpenglSuggestion::SwitchToSoftware;
            break;
        default:
            suggestion = OpenglSuggestion::ContactSupport;
            break;
        }
        return;
    }

    // ProblemDevice is kept out because InitializeOpengl has already set its error and suggestion,
    // which this block would overwrite.
    if (strategy == InitializationStrategy::Strict && errorType != OpenglErrorType::ProblemDevice) {
        if (!installed) {
            errorType = OpenglErrorType::UnsupportedVersion;
            suggestion = OpenglSuggestion::SwitchToSoftware;
        } else if (!usingSoftware) {
            errorType = OpenglErrorType::DamagedRenderer;
            suggestion = OpenglSuggestion::SwitchToSoftware;
        } else {
            // Software is installed and in use here, so the error type is kept. InitializeOpengl
            // arrives with UnknownError, for which a switch is no help, and so the user is sent to
            // support.
            const bool switchHelps = errorType == OpenglErrorType::UnsupportedVersion
                                     || errorType == OpenglErrorType::DamagedRenderer;
            suggestion = switchHelps ? OpenglSuggestion::SwitchToSoftware : OpenglSuggestion::ContactSupport;
        }
    }
}

bool showErrorDialog(const OpenglCheckState& state, const std::shared_ptr<ICustomizationManager>& customization,
                     const std::shared_ptr<ILinksManager>& links, QWidget* parent)
{
    ScopedErrorDialog dialog(parent, customization, links, state.errorType, state.strategy);
    dialog->setWindowIcon(windowIconOf(*customization));
    dialog->setSuggestion(state.suggestion, state.strategy);
    const int result = dialog->exec();
    // The order of the tests matters: if the host destroyed the parent during exec(), the dialog
    // is gone and must not be asked for its check box. That case counts as not choosing software.
    return dialog.alive() && result == QDialog::Accepted && dialog->isSoftwareOpenglChecked();
}

void handleDialogChoice(OpenglCheckState& state, const std::shared_ptr<ISettingsManager>& settings,
                        bool useSoftware, bool listDownloaded)
{
    // Declining is accepted for a listed device, and the host goes on with the present
    // implementation; for any other error the status stays as it was, Failed when called from
    // InitializeOpengl.
    if (!useSoftware) {
        if (state.errorType == OpenglErrorType::ProblemDevice)
            state.status = OpenglStatus::Ok;
        return;
    }

    switch (state.errorType) {
    case OpenglErrorType::UnsupportedVersion:
        // Only the presence of the key is tested later, so the value "1" carries no meaning of its
        // own.
        if (state.strategy == InitializationStrategy::Strict)
            settings->setString(kShowSwitchDescriptionKey, "1");
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
        state.status = OpenglStatus::SwitchRequested;
        break;
    case OpenglErrorType::DamagedRenderer:
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
        state.status = OpenglStatus::SwitchRequestedDamagedModule;
        break;
    case OpenglErrorType::ProblemDevice:
        // A list that arrived in this check shows that the server could be reached, so the switch
        // may go ahead. Without it, the switch is still requested when a module is not installed
        // but already downloaded; otherwise the user is told about the connection and the host
        // continues with Ok.
        if (listDownloaded) {
            OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
            state.status = OpenglStatus::SwitchRequestedProblemDevice;
        } else if (!OpenglSwitchHelper::softwareImplementationExist()
                   && OpenglSwitchHelper::downloadedSoftwareImplementationExist()) {
            OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
            state.status = OpenglStatus::SwitchRequested;
        } else {
            showNoConnectionMessage();
            state.status = OpenglStatus::Ok;
        }
        break;
    // UnknownError and OutdatedDriver have no switch to request, so the status stays unchanged
    // even if the box was checked.
    default:
        break;
    }
}

void showPendingSwitchDescription(const std::shared_ptr<ISettingsManager>& settings,
                                  const std::shared_ptr<ICustomizationManager>& customization,
                                  const std::shared_ptr<ILinksManager>& links, QWidget* parent)
{
    if (!settings->contains(kShowSwitchDescriptionKey))
        return;
    // Removed before the notice is shown, so it appears at most once even if the host ends meanwhile.
    settings->remove(kShowSwitchDescriptionKey);

    // This is a notice and not an error: the driver update dialog is reused for its text, whatever
    // the present strategy, and the answer is ignored.
    ScopedErrorDialog dialog(parent, customization, links, OpenglErrorType::OutdatedDriver,
                             InitializationStrategy::Tolerant);
    dialog->setWindowIcon(windowIconOf(*customization));
    dialog->setSuggestion(OpenglSuggestion::UpdateDriver, InitializationStrategy::Tolerant);
    dialog->exec();
}

OpenglStatus InitializeOpengl(const std::shared_ptr<ISettingsManager>& settings,
                              const std::shared_ptr<ICustomizationManager>& customization,
                              const std::shared_ptr<ILinksManager>& links, QWidget* parent,
                              InitializationStrategy strategy)
{
    // Only the strategy is given; the other members start as Failed, UnknownError and
    // ContactSupport.
    OpenglCheckState state{strategy};
    std::string failureReason;
    // The host may destroy the parent window while one of the check's dialogs runs; later dialogs then have none.
    const QPointer<QWidget> parentWindow(parent);

    // Comes first because the notice, the failure count and the final status all depend on its
    // result.
    probeOpenglCapability(state.status, failureReason);
    if (state.status == OpenglStatus::Ok)
        showPendingSwitchDescription(settings, customization, links, parentWindow.data());

    const bool usingSoftware = OpenglSwitchHelper::currentImplementation() == OpenglImplementation::Software;

    int failureCount = 0;
    // A failed probe goes on from the stored count, while a good one starts afresh: at 0, or at 1
    // when software is in use. A later failure after such a software start therefore can reach 2,
    // the count at which the Tolerant strategy offers the switch.
    if (state.status != OpenglStatus::Ok)
        failureCount = failureCountToGoOn(settings->getInt(kFailureCountKey, 0));
    else
        failureCount = usingSoftware ? 1 : 0;

    // Matters only for ProblemDevice, which is set only under Strict, where the real answer
    // replaces this value.
    bool listDownloaded = true;
    if (strategy == InitializationStrategy::Strict) {
        // A 304 counts as the server sending the cached bytes again.
        const DevicesListFetch answer = downloadDevicesList();
        listDownloaded = !answer.body.isEmpty();
        // A listed device overrules a successful probe: the status goes back to Failed and the
        // dialog is shown even though OpenGL answered.
        if (!isDeviceSupported(answer.body, answer.validators, answer.notModified)) {
            state.status = OpenglStatus::Failed;
            state.errorType = OpenglErrorType::ProblemDevice;
            state.suggestion = OpenglSuggestion::SwitchToSoftware;
        }
    }

    // Fixed before the dialog, because handleDialogChoice may change the status to Ok or to a
    // requested switch, while the record and the count must still tell of a failure.
    const bool failed = state.status == OpenglStatus::Failed;
    // The log shows the count before this failure and the choice of error uses the one after it: a
    // first failure is logged as 0 and handled as 1.
    const int countBefore = failureCount;
    // The stored value is the host's and may be anything: at the top it stays there.
    if (failed && failureCount < std::numeric_limits<int>::max())
        ++failureCount;
    // Kept before the dialog, so that a start ended meanwhile still leaves its count behind.
    recordCheckOutcome(failed, failureReason, failureCount);
    if (failed) {
        OSA_LOG(LogRecords::CheckFailed)
            << "Failed to initialize OpenGL. Reason='" << failureReason << "'. Failure count=" << countBefore;
        state.chooseErrorAndSuggestion(usingSoftware, failureCount);
        const bool useSoftware = showErrorDialog(state, customization, links, parentWindow.data());
        handleDialogChoice(state, settings, useSoftware, listDownloaded);
    }

    // Written on success too, which is how a good start clears the failures of earlier ones.
    settings->setInt(kFailureCountKey, failureCount);
    return state.status;
}

} // namespace Zephra::App
