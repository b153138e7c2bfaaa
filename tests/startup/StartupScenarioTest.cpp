/*
 * Each test presets settings, application files and a served or cached device list, runs the
 * start-up check in a scenario host, and compares what the host reports with what is expected:
 * status, requested renderer, failure count, notice flag, log record and dialogs. A table of
 * single starts drives one parameterised test; the other tests cover sequences of starts, a host
 * killed or losing its window, and settings that throw or cannot be written. A ScenarioRunner
 * keeps its settings and files between runs, so tests of several starts reuse one runner, while
 * independent cases take a new one. Presets must be in place before the run, and a result is read
 * only after ranCleanly has accepted it.
 */
#include "StartupExpectations.h"

#include <LocalHttpServer.h>
#include <LogRecords.h>
#include <ScenarioRunner.h>

#include <QSettings>

#include <gtest/gtest.h>

#include <climits>

namespace LogRecords = Zephra::App::LogRecords;
using namespace StartupTest;

namespace {

// Installed only puts the file there; InUse also has the host load it, which changes the outcome:
// a strict failure offers a switch for a damaged module in the first case and only contact with
// support in the second.
enum class Module { Absent, Installed, InUse };  // "opengl32.dll" in the application directory
// Unused marks the strategies that ask for no list. CachedOffline puts a matching list in the data
// folder and gives the host no download server, so the match is found but a later download cannot
// work.
enum class List { Unused, Listed, NotListed, CachedOffline };

// These go to the host as plain numbers. Only Strict requests the list; OtherStrategy stands for a
// strategy that is neither of the two, for which a failure offers no switch.
constexpr int Tolerant = 0;
constexpr int Strict = 1;
constexpr int OtherStrategy = 2;
// Leaves the count out of the settings instead of storing a number. INT_MIN is free for this
// because the table's real counts go from -3 to INT_MAX.
constexpr int Unset = INT_MIN;

// The cases marked Listed and CachedOffline rely on this line matching the renderer name that the
// probe hook reports.
const QByteArray ListedBody = "Zephra FakeGPU\n";
const QByteArray NotListedBody = "Other Vendor GPU\n";

// One start of the host: the fields up to answers set the scene, those from status on are what
// must come out. Rows fill them by position, so a new field has to go into each row at the same
// place.
struct OutcomeCase
{
    const char* name;
    int strategy;
    // The count before the start, or Unset for none. A failed probe adds one to it; a passed probe
    // replaces it.
    int storedCount;
    bool storedFlag;
    Module module;
    bool parked;  // "opengl32software.dll" in the application directory
    const char* probe;
    List list;
    // One answer for each dialog in the order of appearance, so it has as many entries as shown.
    QStringList answers;

    const char* status;
    const char* requested;
    // The count once the host has ended. With 3 stored, a failed probe gives 4, while a passed one
    // gives 0 on the system renderer and 1 on the software module.
    int countAfter;
    bool flagAfter;
    // No value means that no start-up record may be logged at all, which is what a passed probe
    // without a listed device expects.
    std::optional<LogRecord> log;
    std::vector<Shown> shown;
};

// GoogleTest prints the parameter of a failed case through this operator; without it the struct
// would appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const OutcomeCase& c)
{
    return out << c.name;
}

// The count is the one before the increment, so unsupported(3) belongs to a row whose countAfter
// is 4.
LogRecord unsupported(int count)
{
    return {QString::fromLatin1(UnsupportedVersionReason), count, false};
}

// Stands above Outcomes because the table copies it while it is being built, and objects of one
// source file are initialised in the order of their definitions.
const Shown ProblemDevice = errorDialog(ErrorType::ProblemDevice, Suggestion::SwitchToSoftware, true);

// A listed device counts as a failure even when the probe passed, and the pass is applied first:
// StrictListedProbePassedCancel starts at 7, is reset to 0, logs 0 with an empty reason and ends
// at 1; on the software module the reset gives 1 and the end is 2. If the probe failed too, the
// count goes up once, from 4 to 5. The flag for the later notice is set only by an accepted strict
// switch for an unsupported version. Offline, an accepted switch succeeds only with the parked
// module present and no opengl32.dll beside it.
const std::vector<OutcomeCase> Outcomes = {
    {"TolerantPassOnSystemResetsCount", Tolerant, 5, false, Module::Absent, false, "level:4", List::Unused, {},
     "Ok", "None", 0, false, std::nullopt, {}},
    {"TolerantPassOnSoftwareCountsOne", Tolerant, 5, false, Module::InUse, false, "level:4", List::Unused, {},
     "Ok", "None", 1, false, std::nullopt, {}},
    {"StrictPassNotListed", Strict, 3, false, Module::Absent, false, "level:3", List::NotListed, {},
     "Ok", "None", 0, false, std::nullopt, {}},
    {"OtherStrategyPass", OtherStrategy, 3, false, Module::Absent, false, "level:4", List::Unused, {},
     "Ok", "None", 0, false, std::nullopt, {}},

    {"TolerantSoftwareInUse", Tolerant, 3, false, Module::InUse, false, "level:2", List::Unused, {"ok"},
     "Failed", "None", 4, false, unsupported(3),
     {errorDialog(ErrorType::UnknownError, Suggestion::ContactSupport, false)}},
    {"TolerantInstalledNotInUse", Tolerant, Unset, false, Module::Installed, false, "level:2", List::Unused, {"escape"},
     "Failed", "None", 1, false, unsupported(0),
     {errorDialog(ErrorType::UnknownError, Suggestion::ContactSupport, false)}},
    {"TolerantFirstFailureOk", Tolerant, Unset, false, Module::Absent, false, "level:2", List::Unused, {"ok"},
     "Failed", "None", 1, false, unsupported(0),
     {errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false)}},
    {"TolerantFirstFailureClosed", Tolerant, 0, false, Module::Absent, false, "level:1", List::Unused, {"close"},
     "Failed", "None", 1, false, unsupported(0),
     {errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false)}},
    {"TolerantLaterFailureTickedOk", Tolerant, 1, false, Module::Absent, false, "level:2", List::Unused, {"ok"},
     "SwitchRequested", "Software", 2, false, unsupported(1),
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false)}},
    {"TolerantLaterFailureUntickedOk", Tolerant, 1, false, Module::Absent, false, "level:2", List::Unused, {"untick-ok"},
     "Failed", "None", 2, false, unsupported(1),
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false)}},
    {"TolerantLaterFailureCancel", Tolerant, 6, false, Module::Absent, false, "level:0", List::Unused, {"cancel"},
     "Failed", "None", 7, false, unsupported(6),
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false)}},
    // A negative count asks the user to contact support, and goes up by one like any other.
    {"TolerantNegativeCount", Tolerant, -3, false, Module::Absent, false, "level:2", List::Unused, {"ok"},
     "Failed", "None", -2, false, unsupported(-3),
     {errorDialog(ErrorType::UnknownError, Suggestion::ContactSupport, false)}},
    {"TolerantCountAtItsTopStays", Tolerant, INT_MAX, false, Module::Absent, false, "level:2", List::Unused, {"cancel"},
     "Failed", "None", INT_MAX, false, unsupported(INT_MAX),
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false)}},
    {"TolerantCountBecomesZero", Tolerant, -1, false, Module::Absent, false, "level:2", List::Unused, {"ok"},
     "Failed", "None", 0, false, unsupported(-1),
     {errorDialog(ErrorType::UnknownError, Suggestion::ContactSupport, false)}},

    {"StrictListedProbePassedCancel", Strict, 7, false, Module::Absent, false, "level:4", List::Listed, {"cancel"},
     "Ok", "None", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice}},
    {"StrictListedProbePassedOk", Strict, Unset, false, Module::Absent, false, "level:4", List::Listed, {"ok"},
     "SwitchRequestedProblemDevice", "Software", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice}},
    {"StrictListedProbeFailedOk", Strict, 4, false, Module::Absent, false, "level:2", List::Listed, {"ok"},
     "SwitchRequestedProblemDevice", "Software", 5, false, unsupported(4), {ProblemDevice}},
    {"StrictListedOnSoftware", Strict, 9, false, Module::InUse, false, "level:4", List::Listed, {"escape"},
     "Ok", "None", 2, false, LogRecord{QString(), 1, false}, {ProblemDevice}},
    {"StrictListedOfflineParkedModule", Strict, Unset, false, Module::Absent, true, "level:4", List::CachedOffline, {"ok"},
     "SwitchRequested", "Software", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice}},
    {"StrictListedOfflineNoModule", Strict, Unset, false, Module::Absent, false, "level:4", List::CachedOffline,
     {"ok", "ok"}, "Ok", "None", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice, noConnectionBox()}},
    {"StrictListedOfflineInstalledOnly", Strict, Unset, false, Module::Installed, false, "level:4", List::CachedOffline,
     {"ok", "ok"}, "Ok", "None", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice, noConnectionBox()}},
    {"StrictListedOfflineBothModules", Strict, Unset, false, Module::Installed, true, "level:4", List::CachedOffline,
     {"ok", "ok"}, "Ok", "None", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice, noConnectionBox()}},
    {"StrictListedOfflineCancel", Strict, Unset, false, Module::Absent, false, "level:4", List::CachedOffline,
     {"cancel"}, "Ok", "None", 1, false, LogRecord{QString(), 0, false}, {ProblemDevice}},

    {"StrictUnsupportedOk", Strict, Unset, false, Module::Absent, false, "level:2", List::NotListed, {"ok"},
     "SwitchRequested", "Software", 1, true, unsupported(0),
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, true)}},
    {"StrictUnsupportedCancel", Strict, 2, false, Module::Absent, false, "level:2", List::NotListed, {"cancel"},
     "Failed", "None", 3, false, unsupported(2),
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, true)}},
    {"StrictDamagedOk", Strict, Unset, false, Module::Installed, false, "level:2", List::NotListed, {"ok"},
     "SwitchRequestedDamagedModule", "Software", 1, false, unsupported(0),
     {errorDialog(ErrorType::DamagedRenderer, Suggestion::SwitchToSoftware, true)}},
    {"StrictDamagedEscape", Strict, Unset, false, Module::Installed, false, "level:2", List::NotListed, {"escape"},
     "Failed", "None", 1, false, unsupported(0),
     {errorDialog(ErrorType::DamagedRenderer, Suggestion::SwitchToSoftware, true)}},
    {"StrictOnSoftwareFails", Strict, Unset, false, Module::InUse, false, "level:2", List::NotListed, {"ok"},
     "Failed", "None", 1, false, unsupported(0),
     {errorDialog(ErrorType::UnknownError, Suggestion::ContactSupport, true)}},
    {"OtherStrategyFails", OtherStrategy, 1, false, Module::Absent, false, "level:2", List::Unused, {"ok"},
     "Failed", "None", 2, false, unsupported(1),
     {errorDialog(ErrorType::UnknownError, Suggestion::ContactSupport, false)}},

    {"ProbeThrowsStdException", Tolerant, Unset, false, Module::Absent, false, "throw-std", List::Unused, {"ok"},
     "Failed", "None", 1, false,
     LogRecord{QStringLiteral("std::exception has been thrown in OglManager::GetOglVersion(). Diag info = "), 0, true},
     {errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false)}},
    {"ProbeThrowsOther", Strict, Unset, false, Module::Absent, false, "throw-other", List::NotListed, {"ok"},
     "SwitchRequested", "Software", 1, true,
     LogRecord{QStringLiteral("Unknown exception has been thrown in OglManager::GetOglVersion(). Diag info = "), 0, true},
     {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, true)}},

    {"PendingNoticeTolerant", Tolerant, 4, true, Module::Absent, false, "level:4", List::Unused, {"ok"},
     "Ok", "None", 0, false, std::nullopt, {pendingNotice()}},
    {"PendingNoticeStrictThenListed", Strict, Unset, true, Module::Absent, false, "level:4", List::Listed,
     {"escape", "cancel"}, "Ok", "None", 1, false, LogRecord{QString(), 0, false}, {pendingNotice(), ProblemDevice}},
    {"PendingNoticeKeptWhenProbeFails", Tolerant, Unset, true, Module::Absent, false, "level:2", List::Unused, {"ok"},
     "Failed", "None", 1, true, unsupported(0),
     {errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false)}},
};

// GoogleTest builds a new fixture for each row, so no settings, files or recorded requests pass
// from one case to the next.
class StartupOutcome : public ::testing::TestWithParam<OutcomeCase>
{
protected:
    // A fatal failure here keeps the test body from running. The server starts for the cases
    // without a list as well, since those must prove that they send no request.
    void SetUp() override
    {
        ASSERT_TRUE(runner.isValid());
        ASSERT_TRUE(server.start());
    }

    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
};

// Has to equal the request target exactly, because the server looks its routes up by the whole
// path.
const QString ListPath = QStringLiteral("/dl/support/DevicesList");
const QString SoftwareModule = QStringLiteral("opengl32.dll");

TEST_P(StartupOutcome, StatusCounterFlagLogAndDialogs)
{
    const OutcomeCase& c = GetParam();
    QStringList args = checkArgs(c.strategy, QString::fromLatin1(c.probe), c.answers);

    // An unset count is not written as 0: those rows check that a missing setting is treated like
    // a count of 0.
    if (c.storedCount != Unset)
        runner.presetSetting(QStringLiteral("openglFailureCount"), c.storedCount);
    // Only the presence of the flag varies in the table; when present it holds "1", the value an
    // accepted switch stores.
    if (c.storedFlag)
        runner.presetSetting(QStringLiteral("showSwitchDescription"), QStringLiteral("1"));
    if (c.module == Module::Installed) {
#ifdef _WIN32
        // The skip leaves the test body at once, so none of the expectations below are checked for
        // these rows on Windows.
        GTEST_SKIP() << "on Windows an opengl32.dll beside the executable is always the one the loader takes";
#endif
        // The file is only placed here and not loaded, so the host sees a module that is installed
        // but not in use.
        ASSERT_TRUE(runner.addAppFile(SoftwareModule));
    }
    // Needs a file that can really be loaded, unlike the Installed case, because the host is told
    // to load it by name.
    if (c.module == Module::InUse) {
        ASSERT_TRUE(runner.addLoadableAppFile(SoftwareModule));
        args << QStringLiteral("--load-module") << SoftwareModule;
    }
    if (c.parked) {
        ASSERT_TRUE(runner.addAppFile(QStringLiteral("opengl32software.dll")));
    }

    // Without a list of its own a case is served a list that would match, so a download that
    // should not happen shows up.
    server.serve(ListPath, c.list == List::NotListed ? NotListedBody : ListedBody);
    // The server address is withheld here, so the host can get the list only from its cache. The
    // expected number of requests is then 0 even for a strict check.
    if (c.list == List::CachedOffline) {
        // Opening a QFile for writing does not create folders, and the host has not run yet to
        // make its own.
        ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
        QFile cache(runner.dataLocation() + QStringLiteral("/DevicesList"));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        // The file is closed when cache goes out of scope at the end of this block, before the
        // host starts, so the host reads the complete list.
        cache.write(ListedBody);
    } else {
        runner.setDownloadServer(server.baseUrl());
    }

    const OsaTest::ScenarioResult result = runner.run(args);
    // Stops the case if the host did not end properly; comparing the values of a broken run would
    // only add misleading failures.
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status().toStdString(), c.status);
    EXPECT_EQ(result.requested().toStdString(), c.requested);
    // Compared as text so that a missing count fails too: it reads as an empty string, which
    // differs from the "0" that a reset must write.
    EXPECT_EQ(result.settings().value(QStringLiteral("openglFailureCount")).toString(), QString::number(c.countAfter));
    // The flag has to be gone after the notice, not merely set to another value, so its presence
    // is what counts.
    EXPECT_EQ(result.settings().contains(QStringLiteral("showSwitchDescription")), c.flagAfter);
    if (c.flagAfter) {
        EXPECT_EQ(result.settings().value(QStringLiteral("showSwitchDescription")).toString(), QStringLiteral("1"));
    }
    EXPECT_TRUE(logsExactly(result, c.log));
    EXPECT_TRUE(showsExactly(result, c.shown));

    // A strict check asks once whatever the probe says, since the request goes out before the
    // probe. A tolerant failure must give 0 although a matching list is on offer.
    const int expectedRequests = (c.strategy == Strict && c.list != List::CachedOffline) ? 1 : 0;
    EXPECT_EQ(server.requests().size(), expectedRequests) << server.requests().join(QLatin1Char(' ')).toStdString();
}

// The row names become the last part of the test names, so they must be unique and consist of
// letters, digits and underscores. They also let a single row be picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Table, StartupOutcome, ::testing::ValuesIn(Outcomes),
                         [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// Three starts share one runner, because the flag stored by the first is what the second has to
// find and clear, and the third has to find gone.
TEST(StartupSequence, NoticeAfterAcceptedSwitchAppearsOnceAtLaterStarts)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());

    // No count is stored yet, so this failure also takes it from 0 to 1. The single "ok" accepts
    // the switch offered by the strict check.
    const auto first = runner.run(checkArgs(Strict, QStringLiteral("level:2"), {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(first));
    EXPECT_EQ(first.status(), QStringLiteral("SwitchRequested"));
    EXPECT_EQ(first.settings().value(QStringLiteral("showSwitchDescription")).toString(), QStringLiteral("1"));

    // The switcher has put the software module in place: the next starts run on it.
    ASSERT_TRUE(runner.addLoadableAppFile(SoftwareModule));
    QStringList later = checkArgs(Strict, QStringLiteral("level:4"), {QStringLiteral("ok")});
    // Placing the file is not enough: the host also has to load it for the start to count as
    // running on the software module.
    later << QStringLiteral("--load-module") << SoftwareModule;
    const auto second = runner.run(later);
    ASSERT_TRUE(ranCleanly(second));
    EXPECT_EQ(second.status(), QStringLiteral("Ok"));
    EXPECT_TRUE(showsExactly(second, {pendingNotice()}));
    EXPECT_FALSE(second.settings().contains(QStringLiteral("showSwitchDescription")));
    // A pass on the software module stores 1 and not 0, so a failure after it is not treated as
    // the first one.
    EXPECT_EQ(second.settings().value(QStringLiteral("openglFailureCount")).toString(), QStringLiteral("1"));
    // Confirms that the host really ran on the software module; otherwise the expectations above
    // would describe another situation.
    EXPECT_EQ(second.first(QStringLiteral("current")).value(QStringLiteral("name")).toString(), QStringLiteral("Software"));

    // Both words of the answer have to go, the option and its value. The third start then has no
    // answer ready, so a notice shown again would stay open instead of being closed unseen.
    later.removeAll(QStringLiteral("--answer"));
    later.removeAll(QStringLiteral("ok"));
    const auto third = runner.run(later);
    ASSERT_TRUE(ranCleanly(third));
    EXPECT_EQ(third.status(), QStringLiteral("Ok"));
    EXPECT_TRUE(showsExactly(third, {}));
}

// The flag goes before the notice is shown: a host killed while the notice is up shows no second notice.
TEST(StartupSequence, NoticeShownOnceEvenWhenTheHostIsKilledMeanwhile)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    // Puts the host in the state after an accepted switch without running one.
    runner.presetSetting(QStringLiteral("showSwitchDescription"), QStringLiteral("1"));
    const QString settingsFile = runner.settingsPath();
    // No answer: the notice stays up until the watchdog, long after the kill.
    QStringList args = checkArgs(Tolerant, QStringLiteral("level:4"), {});
    // Twenty seconds bound the wait: if the flag is never removed, the watchdog ends the host and
    // not the condition below.
    args << QStringLiteral("--watchdog-ms") << QStringLiteral("20000");
    // The condition is asked while the host runs, and the host is killed once it holds, here when
    // the flag has left the settings file with the notice still unanswered.
    const auto killed = runner.runUntil(args, [settingsFile] {
        // Built anew at each call so that it picks up what the host, another process, has written
        // to the file since the last one.
        QSettings settings(settingsFile, QSettings::IniFormat);
        return !settings.contains(QStringLiteral("showSwitchDescription"));
    });
    // False when the host ended by itself before the flag was removed, which means the order of
    // removing and showing was wrong.
    EXPECT_TRUE(killed.endedByTest) << "the flag stayed while the notice was up\n" << killed.transcript().toStdString();

    // Runs on the settings the killed host left behind. No answer is given because no dialog may
    // appear.
    const auto next = runner.run(checkArgs(Tolerant, QStringLiteral("level:4"), {}));
    ASSERT_TRUE(ranCleanly(next));
    EXPECT_TRUE(showsExactly(next, {}));
}

// The host destroys its window while a dialog of the check runs: that dialog goes with it and counts
// as a no, and a later dialog of the same check is shown without a parent.
TEST(StartupSequence, HostWindowDestroyedWhileADialogRuns)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.serve(ListPath, ListedBody);
    // A copy, so that the dialog expected by the table keeps its parent.
    Shown orphanProblemDevice = ProblemDevice;
    orphanProblemDevice.hasParent = false;

    OsaTest::ScenarioRunner noticeRunner;
    ASSERT_TRUE(noticeRunner.isValid());
    noticeRunner.setDownloadServer(server.baseUrl());
    noticeRunner.presetSetting(QStringLiteral("showSwitchDescription"), QStringLiteral("1"));
    // The notice comes first and takes "delete-parent"; the listed device then brings up the
    // second dialog, which takes "ok". The order of the answers therefore decides which dialog
    // loses the window.
    const auto notice = noticeRunner.run(
        checkArgs(Strict, QStringLiteral("level:4"), {QStringLiteral("delete-parent"), QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(notice));
    EXPECT_TRUE(showsExactly(notice, {pendingNotice(), orphanProblemDevice}));
    // An "ok" in the dialog without a parent still counts as an accepted switch.
    EXPECT_EQ(notice.status(), QStringLiteral("SwitchRequestedProblemDevice"));
    EXPECT_FALSE(notice.settings().contains(QStringLiteral("showSwitchDescription")));
    // The passed probe resets the count to 0 and the listed device adds one.
    EXPECT_EQ(notice.settings().value(QStringLiteral("openglFailureCount")).toString(), QStringLiteral("1"));

    // A separate runner, so that the count of the first half does not mix with the 1 stored here.
    OsaTest::ScenarioRunner errorRunner;
    ASSERT_TRUE(errorRunner.isValid());
    errorRunner.presetSetting(QStringLiteral("openglFailureCount"), 1);
    // With 1 stored, a tolerant failure offers the switch. An "ok" would give SwitchRequested, as
    // in TolerantLaterFailureTickedOk, so Failed below shows that the destroyed dialog was taken
    // as a no.
    const auto error = errorRunner.run(checkArgs(Tolerant, QStringLiteral("level:2"), {QStringLiteral("delete-parent")}));
    ASSERT_TRUE(ranCleanly(error));
    EXPECT_TRUE(showsExactly(error, {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false)}));
    EXPECT_EQ(error.status(), QStringLiteral("Failed"));
    EXPECT_EQ(error.requested(), QStringLiteral("None"));
    EXPECT_EQ(error.settings().value(QStringLiteral("openglFailureCount")).toString(), QStringLiteral("2"));
}

// After a passed probe the stored count is overwritten unread: a settings service whose getInt fails
// does not disturb the good path.
TEST(StartupSequence, PassedProbeDoesNotReadTheCounter)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    // Any number but 0 would do: the expected "0" then proves that the count was overwritten and
    // not just left as it was.
    runner.presetSetting(QStringLiteral("openglFailureCount"), 4);

    QStringList args = checkArgs(Tolerant, QStringLiteral("level:4"), {});
    // Makes the host's settings service throw whenever a number is read, so a single read of the
    // count would show up as an exception record.
    args << QStringLiteral("--throw-on-get-int");
    const auto result = runner.run(args);
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_TRUE(result.first(QStringLiteral("exception")).isEmpty());
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    EXPECT_EQ(result.settings().value(QStringLiteral("openglFailureCount")).toString(), QStringLiteral("0"));
}

// Settings that cannot be written (a folder where the host's INI file belongs, which stops root
// too) keep no count: the check's own record in the data folder carries it, so the second failure
// still offers the switch, and a WARNING says the settings lost it. A passed probe ends the count.
TEST(StartupSequence, CountGoesOnWhenTheSettingsCannotBeWritten)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    // Creates a folder under the very name of the settings file, so the host can neither open nor
    // create that file.
    ASSERT_TRUE(QDir().mkpath(runner.settingsPath()));
    // Picks the warnings out by the line number the record is logged under and by severity, not by
    // text, so the tests below can compare the full text themselves.
    const auto lostWarnings = [](const OsaTest::ScenarioResult& result) {
        QStringList texts;
        for (const QJsonObject& log : result.logs()) {
            if (log.value(QStringLiteral("line")).toInt() == LogRecords::FailureCountNotKept.line
                && log.value(QStringLiteral("severity")).toString() == QLatin1String("WARNING"))
                texts << log.value(QStringLiteral("text")).toString();
        }
        return texts;
    };
    // The dialog tells which count the check used: a tolerant failure at 0 asks for a driver
    // update, one at 1 offers the switch.
    const Shown outdated = errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false);
    const Shown offered = errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false);

    const auto first = runner.run(checkArgs(Tolerant, QStringLiteral("level:2"), {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(first));
    EXPECT_TRUE(showsExactly(first, {outdated}));
    // Nothing is lost yet at the first failure, as the settings and the check's own record both
    // start without a count.
    EXPECT_TRUE(lostWarnings(first).isEmpty());

    const auto second = runner.run(checkArgs(Tolerant, QStringLiteral("level:2"), {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(second));
    EXPECT_EQ(second.status(), QStringLiteral("SwitchRequested"));
    EXPECT_TRUE(showsExactly(second, {offered}));
    // The logged count is 1, taken from the check's own record; the settings alone would have
    // given 0.
    EXPECT_TRUE(logsExactly(second, unsupported(1)));
    // Has to be fatal, since first() must not be called on an empty list.
    ASSERT_EQ(lostWarnings(second).size(), 1) << second.transcript().toStdString();
    EXPECT_EQ(lostWarnings(second).first(),
              QStringLiteral("The host's settings did not keep \"openglFailureCount\" (they hold 0, the last failed start "
                             "counted 1): the count goes on from 1"));

    const auto passed = runner.run(checkArgs(Tolerant, QStringLiteral("level:4"), {}));
    ASSERT_TRUE(ranCleanly(passed));
    // If the passed start had left the old record in place, this failure would offer the switch
    // again and warn about a lost count.
    const auto third = runner.run(checkArgs(Tolerant, QStringLiteral("level:2"), {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(third));
    EXPECT_TRUE(showsExactly(third, {outdated}));
    EXPECT_TRUE(lostWarnings(third).isEmpty());
}

// With the data folder blocked too, nothing can keep the count, and a WARNING says it rests on
// the settings alone.
TEST(StartupSequence, SaysWhenNothingButTheSettingsCanKeepTheCount)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    ASSERT_TRUE(QDir().mkpath(runner.userDataRoot()));
    // A plain file with the name of the organisation's folder blocks the creation of everything
    // below it, including the data folder.
    QFile blocker(runner.userDataRoot() + QLatin1Char('/') + QLatin1String(OsaTest::ScenarioRunner::OrganizationName));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    const auto result = runner.run(checkArgs(Tolerant, QStringLiteral("level:2"), {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(result));
    QStringList warnings;
    for (const QJsonObject& log : result.logs()) {
        // Both warnings about the count share this line number, so the text is what tells them
        // apart.
        if (log.value(QStringLiteral("line")).toInt() == LogRecords::FailureCountNotKept.line)
            warnings << log.value(QStringLiteral("text")).toString();
    }
    ASSERT_EQ(warnings.size(), 1) << result.transcript().toStdString();
    // Only the beginning and the end of the text are compared; what stands in the brackets between
    // them is left open.
    EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("The failure count cannot be kept in ")
                                            + QDir::toNativeSeparators(runner.dataLocation() + QStringLiteral("/OpenglCheck.json"))))
        << warnings.first().toStdString();
    EXPECT_TRUE(warnings.first().endsWith(QStringLiteral("): it rests on the host's settings alone")))
        << warnings.first().toStdString();
}

// A failed probe with a stored count of 2 and a settings service whose getInt throws: the exception
// leaves the check, which shows nothing and writes no counter.
void expectServiceExceptionLeavesTheCheck(OsaTest::ScenarioRunner& runner, int strategy)
{
    // Stored before the service starts to throw, so that an unchanged "2" at the end shows that
    // nothing was written, while a counted failure would have left 3.
    runner.presetSetting(QStringLiteral("openglFailureCount"), 2);
    QStringList args = checkArgs(strategy, QStringLiteral("level:2"), {});
    args << QStringLiteral("--throw-on-get-int");
    const auto result = runner.run(args);
    // A fatal failure leaves only this function and not the calling test, so callers should do
    // nothing after it that depends on the run.
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.first(QStringLiteral("exception")).value(QStringLiteral("what")).toString(),
              QStringLiteral("settings service failure"));
    // The check never returned, so the host has no status to report.
    EXPECT_TRUE(result.status().isEmpty());
    EXPECT_EQ(result.settings().value(QStringLiteral("openglFailureCount")).toString(), QStringLiteral("2"));
    EXPECT_TRUE(showsExactly(result, {}));
    // The log is compared for the tolerant check only; a strict one has a list request under way
    // when the exception leaves it.
    if (strategy == Tolerant) {
        EXPECT_TRUE(logsExactly(result, std::nullopt));
    }
}

TEST(StartupSequence, ServiceExceptionLeavesTheCheckAndTheCounterUnwritten)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    expectServiceExceptionLeavesTheCheck(runner, Tolerant);
}

// A strict check's list request is out before the probe: an exception that leaves the check
// meanwhile cancels it rather than leaving the host waiting on a server that never answers.
TEST(StartupSequence, ServiceExceptionDuringAStrictCheckCancelsTheListRequest)
{
    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(runner.isValid());
    ASSERT_TRUE(server.start());
    // The server takes the request and never answers, so a request that was not cancelled would
    // keep the host waiting and the run would not count as clean.
    server.stallForever(QStringLiteral("/dl/support/DevicesList"));
    runner.setDownloadServer(server.baseUrl());
    expectServiceExceptionLeavesTheCheck(runner, Strict);
}

} // namespace
