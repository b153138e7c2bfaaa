#pragma once

#include "DevicesListFetch.h"
#include "DevicesListValidators.h"
#include "OpenglErrorTypes.h"
#include "OpenglSwitcherAPI.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QFile;
class QWidget;

namespace Zephra::App {

class ISettingsManager;
class ICustomizationManager;
class ILinksManager;

// The working record of one start-up check.
struct OpenglCheckState
{
    InitializationStrategy strategy;
    OpenglStatus status = OpenglStatus::Failed;
    OpenglErrorType errorType = OpenglErrorType::UnknownError;
    OpenglSuggestion suggestion = OpenglSuggestion::ContactSupport;

    void chooseErrorAndSuggestion(bool usingSoftware, int failureCount);
};

void probeOpenglCapability(OpenglStatus& status, std::string& failureReason);

bool showErrorDialog(const OpenglCheckState& state, const std::shared_ptr<ICustomizationManager>& customization,
                     const std::shared_ptr<ILinksManager>& links, QWidget* parent);

// The list as the server sent it, or as the cache holds it after a 304; an empty body, with a
// WARNING that says why, when there is none.
DevicesListFetch downloadDevicesList();
bool isDeviceSupported(const QByteArray& downloaded);
// The same for an answer with its validators; notModified: downloaded is the cached list, read back
// after a 304 vouched for it, and the cache stays as it is.
bool isDeviceSupported(const QByteArray& downloaded, const DevicesListValidators& validators, bool notModified);
QString devicesListPath();
// Whether a check of this process took the list from the server: a 200 answer or a 304 that vouched
// for the cache.
bool devicesListFromServerThisRun();
QStringList readDevicesList(QFile& file);
// The list the check would read now, as the diagnostics report it.
struct DevicesListSummary
{
    bool found = false;
    int entries = 0;
    int matchedLine = 0;   // 0: no entry lists the renderer
    QString matchedEntry;
};
DevicesListSummary summarizeDevicesList(const QString& renderer);

void handleDialogChoice(OpenglCheckState& state, const std::shared_ptr<ISettingsManager>& settings,
                        bool useSoftware, bool listDownloaded);
void showPendingSwitchDescription(const std::shared_ptr<ISettingsManager>& settings,
                                  const std::shared_ptr<ICustomizationManager>& customization,
                                  const std::shared_ptr<ILinksManager>& links, QWidget* parent);

} // namespace Zephra::App
