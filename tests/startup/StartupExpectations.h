#pragma once

#include <ScenarioRunner.h>

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace StartupTest {

// What the scenario host's services give the dialogs in every start-up test.
extern const QString SupportContact;
extern const QString DriverLink;
extern const QString IconPath;
extern const QString Renderer;  // the renderer name the probe hook reports

enum class ErrorType { OutdatedDriver, UnsupportedVersion, DamagedRenderer, ProblemDevice, UnknownError };
enum class Suggestion { UpdateDriver, SwitchToSoftware, ContactSupport };

// One modal window the user should meet: the error dialog with its codes, or the no-connection box.
struct Shown
{
    enum class Kind { ErrorDialog, NoConnectionBox };
    Kind kind = Kind::ErrorDialog;
    ErrorType type = ErrorType::UnknownError;
    Suggestion suggestion = Suggestion::ContactSupport;
    bool strictTexts = false;
    bool hasParent = true;  // the host window; false once the host has destroyed it
};

Shown errorDialog(ErrorType type, Suggestion suggestion, bool strictTexts);
Shown noConnectionBox();
Shown pendingNotice();  // the driver-update form shown once after an accepted switch

// The start-up log record: the reason text (or its beginning) and the count before the increment.
struct LogRecord
{
    QString reason;
    int count = 0;
    bool reasonIsPrefix = false;
};

::testing::AssertionResult showsExactly(const OsaTest::ScenarioResult& result, const std::vector<Shown>& expected);
::testing::AssertionResult logsExactly(const OsaTest::ScenarioResult& result, const std::optional<LogRecord>& expected);
::testing::AssertionResult ranCleanly(const OsaTest::ScenarioResult& result);

// The texts of the WARNING records that say why the list fetch gave no list.
QStringList fetchFailureRecords(const OsaTest::ScenarioResult& result);

// The arguments of a "check" run with the probe hook and the services used throughout.
QStringList checkArgs(int strategy, const QString& probe, const QStringList& answers);
// The same with the real probe and no stand-in renderer name, and the report flag ("--report-probe",
// "--diagnostics") added.
QStringList realCheckArgs(int strategy, const QStringList& answers, const QString& report);

const char* const UnsupportedVersionReason = "OglManager::GetOglVersion() returned unsupported version";

} // namespace StartupTest
