#include "OpenglInitializer.h"

#include "CheckRecord.h"
#include "DevicesListFetch.h"
#include "DevicesListScan.h"
#include "DevicesListValidatorsFile.h"
#include "DownloadAddresses.h"
#include "DownloadLimits.h"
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
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/exception_ptr.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>

namespace Zephra::App {

namespace {

const std::string kFailureCountKey = Names::FailureCountKey;
const std::string kShowSwitchDescriptionKey = Names::ShowSwitchDescriptionKey;
const QString kDevicesListFileName = QString::fromLatin1(Names::DevicesList);
constexpr int kDevicesListTimeoutMs = 2000;
// Whether a check of this process took its list from the server, also when the cache already held
// it (the same bytes again, or a 304), which leaves the cache file's time as it was.
std::atomic<bool> g_listFromServer{false};

QIcon windowIconOf(const ICustomizationManager& customization)
{
    const std::string path = customization.windowIconPath();
    return QIcon(QString::fromUtf8(path.c_str()));
}

constexpr qint64 kScanBlockBytes = 64 * 1024;

enum class ListFile { Opened, Absent, Refused };

// Opens a list for reading; the file is closed unless it was opened.
ListFile openList(QFile& file)
{
    const QString path = file.fileName();
    // Only a regular file is a list: a FIFO planted under its name would block the start for good.
    FileStamp stamp;
    if (!openRegularFile(file, path, &stamp)) {
        // Anything else under the name counts as no file there, and is left alone.
        if (plantedAt(path))
            reportNotRegular(path);
        return ListFile::Absent;
    }
    // A list over the cap would cost every start its time and memory, offline too: it is no list.
    const qint64 cap = maximumDevicesListBytes();
    if (stamp.size > cap) {
        OSA_LOG(LogRecords::CachedListOverCap)
            << "Problem device list " << QDir::toNativeSeparators(path).toStdString()
            << " ignored: larger than " << cap << " bytes";
        file.close();
        return ListFile::Refused;
    }
    return ListFile::Opened;
}

// Opens the cached list, or else the one in the working directory, which the file is then renamed
// to. Only a cache that cannot be opened sends the check there: one over the cap is no list at all.
bool openDevicesList(QFile& file)
{
    const ListFile cache = openList(file);
    if (cache != ListFile::Absent)
        return cache == ListFile::Opened;
    file.setFileName(kDevicesListFileName);
    return openList(file) == ListFile::Opened;
}

// Whether the file at path already holds exactly these bytes, compared block by block; *stamp is
// then the file's.
bool holdsBytes(const QString& path, const QByteArray& bytes, FileStamp* stamp)
{
    QFile file;
    if (!openRegularFile(file, path, stamp) || stamp->size != bytes.size())
        return false;
    QByteArray block(int(kScanBlockBytes), Qt::Uninitialized);
    qint64 offset = 0;
    while (offset < bytes.size()) {
        const qint64 read = file.read(block.data(), kScanBlockBytes);
        if (read <= 0 || read > bytes.size() - offset
            || std::memcmp(block.constData(), bytes.constData() + offset, std::size_t(read)) != 0)
            return false;
        offset += read;
    }
    return file.atEnd();
}

// Replaces the cache and its validators with the downloaded list and the answer's validators unless
// they hold them already; true when the cache then holds those bytes.
bool refreshCache(const QString& path, const QByteArray& downloaded, const DevicesListValidators& validators)
{
    FileStamp stamp;
    // Rewriting the same list would only cost the start its flush to disk.
    if (holdsBytes(path, downloaded, &stamp)) {
        if (validatorsForCache(path) != validators)
            keepValidators(path, stamp, validators);
        return true;
    }
    // The old validators go first: a crash after this leaves a cache without validators, whose next
    // request is a plain one. Validators that outlive it anyway no longer match the new file's stamp.
    removeFileName(devicesListValidatorsPath(path));
    // Written beside and renamed over the old list, so an interrupted write leaves a whole file.
    if (!replaceRegularFile(path, downloaded, &stamp))
        return false;
    keepValidators(path, stamp, validators);
    return true;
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
    ~ScopedErrorDialog() { delete m_dialog.data(); }

    ScopedErrorDialog(const ScopedErrorDialog&) = delete;
    ScopedErrorDialog& operator=(const ScopedErrorDialog&) = delete;

    OpenglErrorDialog* operator->() const { return m_dialog.data(); }
    bool alive() const { return !m_dialog.isNull(); }

private:
    QPointer<OpenglErrorDialog> m_dialog;
};

void showNoConnectionMessage()
{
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
    if (!report.plantedMarker.empty())
        reportNotRegular(QString::fromStdString(report.plantedMarker));
    const std::string& notice = report.notice;
    if (!notice.empty())
        OSA_LOG(LogRecords::ProbedInHostAfterCrash)
            << "OpenGL probed in the host's process after an earlier start ended inside the probe, because "
            << notice;
}

} // namespace

void probeOpenglCapability(OpenglStatus& status, std::string& failureReason)
{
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
    reportProbeNotice();
}

void OpenglCheckState::chooseErrorAndSuggestion(bool usingSoftware, int failureCount)
{
    const bool installed = OpenglSwitchHelper::softwareImplementationExist();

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

    if (strategy == InitializationStrategy::Strict && errorType != OpenglErrorType::ProblemDevice) {
        if (!installed) {
            errorType = OpenglErrorType::UnsupportedVersion;
            suggestion = OpenglSuggestion::SwitchToSoftware;
        } else if (!usingSoftware) {
            errorType = OpenglErrorType::DamagedRenderer;
            suggestion = OpenglSuggestion::SwitchToSoftware;
        } else {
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
    return dialog.alive() && result == QDialog::Accepted && dialog->isSoftwareOpenglChecked();
}

DevicesListFetch downloadDevicesList()
{
    downloadServerReachable();
    const QString& url = devicesListUrl();
    const QString cachePath = devicesListPath();
    // The validators of the cached list, when they still belong to it, make the request conditional.
    FileStamp cacheStamp;
    const DevicesListValidators conditions = validatorsForCache(cachePath, &cacheStamp);
    DevicesListFetch fetch = fetchDevicesList(QUrl(url, QUrl::TolerantMode), maximumDevicesListBytes(),
                                              kDevicesListTimeoutMs, conditions);
    // The server vouched for the cached bytes the validators belong to: those, and no other, are the list.
    if (fetch.notModified && !readCacheOfStamp(cachePath, cacheStamp, maximumDevicesListBytes(), &fetch.body)) {
        fetch.notModified = false;
        fetch.body.clear();
        fetch.failure = QStringLiteral("HTTP 304 Not Modified, but the cached list changed meanwhile");
    }
    if (fetch.overCap) {
        OSA_LOG(LogRecords::DownloadedListOverCap)
            << "Problem device list from " << url.toStdString() << " ignored: larger than "
            << maximumDevicesListBytes() << " bytes";
        fetch.body.clear();
    } else if (!fetch.failure.isEmpty()) {
        OSA_LOG(LogRecords::ListFetchFailed)
            << "Problem device list download from " << url.toStdString() << " failed: " << fetch.failure.toStdString();
        fetch.body.clear();
    }
    return fetch;
}

QString devicesListPath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(dir);
    return dir + QDir::separator() + kDevicesListFileName;
}

QStringList readDevicesList(QFile& file)
{
    QStringList entries;
    if (!openDevicesList(file))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().simplified();
        // The whole line is decoded: the QByteArray overload would stop at an embedded NUL.
        entries.append(QString::fromUtf8(line.constData(), line.size()));
    }
    file.close();
    return entries;
}

bool isDeviceSupported(const QByteArray& downloaded)
{
    return isDeviceSupported(downloaded, {}, false);
}

bool isDeviceSupported(const QByteArray& downloaded, const DevicesListValidators& validators, bool notModified)
{
    QFile file(devicesListPath());
    // Bytes a 304 vouched for were read from the cache itself, which therefore stays as it is.
    const bool cached = !downloaded.isEmpty() && (notModified || refreshCache(file.fileName(), downloaded, validators));
    // Once the cache holds the download, the download is the list to decide from: it is not read
    // back. One over the cap is left to the file's own test, which refuses it.
    const bool fromDownload = cached && downloaded.size() <= maximumDevicesListBytes();
    if (cached)
        g_listFromServer.store(true);
    const bool fromFile = !fromDownload && openDevicesList(file);

    const QString renderer = QString::fromStdString(Ogl::OglManager::GetInstance().GetRenderer());
    DevicesListScan scan(renderer);
    if (fromDownload) {
        scan.feed(downloaded.constData(), downloaded.size());
    } else if (fromFile) {
        QByteArray block(int(kScanBlockBytes), Qt::Uninitialized);
        qint64 read = 0;
        while ((read = file.read(block.data(), kScanBlockBytes)) > 0 && scan.feed(block.constData(), read)) {
        }
        file.close();
    }
    if (!scan.finish())
        return true;
    // Which entry listed the device is what support needs to know: a blank line lists every device.
    OSA_LOG(LogRecords::DeviceListed)
        << "Renderer \"" << renderer.toStdString() << "\" is listed by line " << scan.matchedLine()
        << " of the problem device list: \"" << scan.matchedEntry().toStdString() << "\"";
    return false;
}

bool devicesListFromServerThisRun()
{
    return g_listFromServer.load();
}

DevicesListSummary summarizeDevicesList(const QString& renderer)
{
    DevicesListSummary summary;
    QFile file(devicesListPath());
    if (!openDevicesList(file))
        return summary;
    summary.found = true;
    DevicesListScan scan(renderer);
    bool scanning = true;
    char last = '\n';
    QByteArray block(int(kScanBlockBytes), Qt::Uninitialized);
    qint64 read = 0;
    // Counted and matched as the bytes go by: a list of millions of blank lines is no list of strings here.
    while ((read = file.read(block.data(), kScanBlockBytes)) > 0) {
        summary.entries += int(std::count(block.constData(), block.constData() + read, '\n'));
        last = block[int(read - 1)];
        scanning = scanning && scan.feed(block.constData(), read);
    }
    if (last != '\n')
        ++summary.entries;
    if (scan.finish()) {
        summary.matchedLine = scan.matchedLine();
        summary.matchedEntry = scan.matchedEntry();
    }
    return summary;
}

void handleDialogChoice(OpenglCheckState& state, const std::shared_ptr<ISettingsManager>& settings,
                        bool useSoftware, bool listDownloaded)
{
    if (!useSoftware) {
        if (state.errorType == OpenglErrorType::ProblemDevice)
            state.status = OpenglStatus::Ok;
        return;
    }

    switch (state.errorType) {
    case OpenglErrorType::UnsupportedVersion:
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
    OpenglCheckState state{strategy};
    std::string failureReason;
    // The host may destroy the parent window while one of the check's dialogs runs; later dialogs then have none.
    const QPointer<QWidget> parentWindow(parent);

    probeOpenglCapability(state.status, failureReason);
    if (state.status == OpenglStatus::Ok)
        showPendingSwitchDescription(settings, customization, links, parentWindow.data());

    const bool usingSoftware = OpenglSwitchHelper::currentImplementation() == OpenglImplementation::Software;

    int failureCount = 0;
    if (state.status != OpenglStatus::Ok)
        failureCount = settings->getInt(kFailureCountKey, 0);
    else
        failureCount = usingSoftware ? 1 : 0;

    bool listDownloaded = true;
    if (strategy == InitializationStrategy::Strict) {
        // A 304 counts as the server sending the cached bytes again.
        const DevicesListFetch answer = downloadDevicesList();
        listDownloaded = !answer.body.isEmpty();
        if (!isDeviceSupported(answer.body, answer.validators, answer.notModified)) {
            state.status = OpenglStatus::Failed;
            state.errorType = OpenglErrorType::ProblemDevice;
            state.suggestion = OpenglSuggestion::SwitchToSoftware;
        }
    }

    recordCheckOutcome(state.status == OpenglStatus::Failed, failureReason);
    if (state.status == OpenglStatus::Failed) {
        OSA_LOG(LogRecords::CheckFailed)
            << "Failed to initialize OpenGL. Reason='" << failureReason << "'. Failure count=" << failureCount;
        // The stored value is the host's and may be anything: at the top it stays there.
        if (failureCount < std::numeric_limits<int>::max())
            ++failureCount;
        state.chooseErrorAndSuggestion(usingSoftware, failureCount);
        const bool useSoftware = showErrorDialog(state, customization, links, parentWindow.data());
        handleDialogChoice(state, settings, useSoftware, listDownloaded);
    }

    settings->setInt(kFailureCountKey, failureCount);
    return state.status;
}

} // namespace Zephra::App
