/*
 * Runs a host program through OpenGL switch scenarios and checks, from outside the process, what
 * each run reports and what it leaves on disk. A ScenarioRunner supplies the application folder,
 * into which a test copies a switcher program or module files; where a download is involved, a
 * local HTTP or HTTPS server answers the module's route. The host's JSON records come back as a
 * ScenarioResult, which small helpers turn into plain lists, so expectations compare whole lists
 * in which order, missing and extra entries count. Server answers, environment variables and
 * copied files must be in place before the run starts, because the host works from them.
 */
#include "Gzip.h"
#include "LocalHttpServer.h"
#include "ModuleSigning.h"
#include "NginxServer.h"
#include "ScenarioRunner.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace {

// The path is shared by three sides: the servers answer at it, the request counts look for it, and
// the expected log texts are built from it. A change here must match the path the host asks for.
const QString kModuleRoute = QStringLiteral("/dl/support/opengl32software_win64.zip");

// A file that cannot be opened reads as empty bytes, the same as an empty file. The tests use this
// for a switcher record that was never written; those that read a real module assert afterwards
// that it is not empty.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The member name is a parameter so that a case can put the module where the host does not look,
// such as "dll/opengl32software.dll" instead of the top level.
QByteArray zipOf(const QByteArray& module, const QString& member = QStringLiteral("opengl32software.dll"))
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.zip"));
    {
        // The inner block closes and destroys the archive objects before the file is read back: a
        // zip's central directory is written on close, so earlier bytes would not form a complete
        // archive. The temporary folder outlives the block and is removed after the return value
        // has been read.
        QuaZip zip(path);
        zip.open(QuaZip::mdCreate);
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(member));
        file.write(module);
        file.close();
        zip.close();
    }
    return readAll(path);
}

// Lowercase hex, 64 characters, the form in which the tests hand the trusted digest to the host
// through its environment.
QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Flattens each event to "name:RESULT", for example "OGL_SWITCH_RESULT:NO_NETWORK". An event whose
// parameter count is not exactly one gets "+extra" appended, so that an added parameter, or a
// missing RESULT (giving "OGL_SWITCH_RESULT:+extra"), breaks the comparison instead of passing
// unseen.
QStringList eventsOf(const OsaTest::ScenarioResult& result)
{
    QStringList events;
    for (const QJsonObject& event : result.ofType(QStringLiteral("event"))) {
        const QJsonObject parameters = event.value(QStringLiteral("parameters")).toObject();
        events.append(event.value(QStringLiteral("name")).toString() + QLatin1Char(':')
                      + parameters.value(QStringLiteral("RESULT")).toString()
                      + (parameters.size() == 1 ? QString() : QStringLiteral("+extra")));
    }
    return events;
}

// One value per switch call in the process, in call order, so "--calls 2" must give two entries. A
// record without "result" counts as false.
QList<bool> switchResultsOf(const OsaTest::ScenarioResult& result)
{
    QList<bool> values;
    for (const QJsonObject& line : result.ofType(QStringLiteral("switch")))
        values.append(line.value(QStringLiteral("result")).toBool());
    return values;
}

// The last record wins, since a run may report the request several times. Without any record the
// answer is an empty string, which differs from both "None" and "Software" and therefore fails the
// table's check.
QString lastRequested(const OsaTest::ScenarioResult& result)
{
    const QList<QJsonObject> lines = result.ofType(QStringLiteral("requested"));
    return lines.isEmpty() ? QString() : lines.last().value(QStringLiteral("name")).toString();
}

// Returns the arguments the recording switcher wrote down, one per "arg=" line, in the order it
// got them. No record file gives an empty list, which is how a table row says that the switcher
// was not started.
QStringList switcherRecord(const OsaTest::ScenarioRunner& runner)
{
    QStringList values;
    // Each run downloads into a folder of its own, named after the process.
    static const QRegularExpression runFolder(QStringLiteral("[/\\\\]run-\\d+-\\d+([/\\\\])"));
    // The pattern takes the separator before the run folder and puts back the one after it:
    // "<cache>/run-12-3/x.dll" becomes "<cache>/x.dll", and with a backslash after the folder name
    // the backslash stays. The expected paths are built with the platform's separator at that
    // place for this reason.
    for (const QByteArray& line : readAll(runner.appDir() + QStringLiteral("/switcher-record.txt")).split('\n')) {
        if (line.startsWith("arg="))
            values.append(QString::fromUtf8(line.mid(4)).replace(runFolder, QStringLiteral("\\1")));
    }
    return values;
}

// 22 characters repeated 100 times, so 2200 bytes. They only have to match their digest; nothing
// can load them as a library, so they serve where the host does not try the module first.
const QByteArray kModule = QByteArray("stand-in module bytes ").repeated(100);

// The module the path table's server hands out. On Windows a module is tried as the host's
// "opengl32.dll" before it goes in, so there it is one that loads and renders here.
const QByteArray& servedModule()
{
#ifdef OSA_SWITCH_TEST_MODULE_RENDERS
    // Read once and kept for the life of the process, because the function returns a reference and
    // the same bytes are used for both the archive and the trusted digest.
    static const QByteArray module = readAll(QStringLiteral(OSA_SWITCH_TEST_MODULE));
    return module;
#else
    return kModule;
#endif
}

// How the server answers the module route in a table row. With None the host is not told of the
// server at all; the other values give a proper archive, a 404, bytes that are no zip archive, and
// an answer slow enough to be cancelled while it runs.
enum class Route { None, Module, NotFound, Garbage, Trickle };

// The switcher's three windows, each with its texts, buttons, window flags, parent and icon.
enum class Box { Restart, NoNetwork, Progress };

// One expected dialog. Whatever else showsExactly compares follows from the box kind, apart from
// the icon, which for the progress dialog depends on the parent too.
struct Shown
{
    Box box;
    bool parent = true;
};

// nullopt: not checked (a 404 may come and go between two looks at the progress dialog).
using Dialogs = std::optional<std::vector<Shown>>;

// Wraps the list in the optional, so that a row can write shows({{Box::Restart},
// {Box::NoNetwork}}) for two dialogs in that order.
Dialogs shows(std::initializer_list<Shown> boxes)
{
    return std::vector<Shown>(boxes);
}

// An empty list is still a value, so it demands that no dialog appeared. It is also the default of
// PathCase, which means that a row that says nothing about dialogs fails when one shows up.
const Dialogs kNoDialog = std::vector<Shown>{};
// No value at all: the test skips the dialog comparison for such a row.
const Dialogs kUnchecked = std::nullopt;

// The three texts are compared character by character, markup included, so a wording change in the
// switcher has to be repeated here.
const QString kTitle = QStringLiteral("OpenGL implementation change");
const QString kRestartText = QStringLiteral("<b>In order to change OpenGL implementation application restart is needed</b>"
                                            "<br>Do you want to continue?");
const QString kNoNetworkText = QStringLiteral("No Internet connection found. To fix this error an active connection to "
                                              "Internet is needed. Please check your network adapter settings.");
// Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, with the title, system menu and close hints Qt adds.
const QString kBoxFlags = QStringLiteral("0x08003103");
// Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint as the switcher asks for them (QMessageBox adds the
// fixed-size hint by itself, so only the request tells).
const QString kBoxRequestedFlags = QStringLiteral("0x00000103");
// Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint: a title bar without menu or close button.
const QString kProgressFlags = QStringLiteral("0x02001001");

// Each button becomes "standard:text", such as "Ok:OK". The progress dialog's button has no
// standard role and gives ":Cancel", which tells it apart from a message box's "Cancel:Cancel".
// The order of the buttons counts as well.
QStringList buttonsOf(const QJsonObject& dialog)
{
    QStringList buttons;
    for (const QJsonValue& button : dialog.value(QStringLiteral("buttons")).toArray()) {
        const QJsonObject b = button.toObject();
        buttons << b.value(QStringLiteral("standard")).toString() + QLatin1Char(':') + b.value(QStringLiteral("text")).toString();
    }
    return buttons;
}

::testing::AssertionResult showsExactly(const OsaTest::ScenarioResult& result, const std::vector<Shown>& expected)
{
    // The count is compared first, so that the loop can index both lists with the same i. After
    // that the dialogs are matched by position, which makes the order in which they appeared part
    // of the check.
    const QList<QJsonObject> dialogs = result.dialogs();
    if (dialogs.size() != static_cast<int>(expected.size()))
        return ::testing::AssertionFailure() << dialogs.size() << " dialogs shown, expected " << expected.size();
    for (size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject& d = dialogs.at(static_cast<int>(i));
        const Shown& e = expected[i];
        // From here each expected property is derived from the box kind. For the progress dialog
        // the text is left out of the comparison, and no requested flags are expected, which a
        // missing field satisfies because it reads as an empty string.
        const bool progress = e.box == Box::Progress;
        const QString text = e.box == Box::Restart ? kRestartText : e.box == Box::NoNetwork ? kNoNetworkText : QString();
        const QStringList buttons = e.box == Box::Restart ? QStringList{"Ok:OK", "Cancel:Cancel"}
                                  : e.box == Box::NoNetwork ? QStringList{"Ok:OK"}
                                                            : QStringList{":Cancel"};
        // Gathers the differing properties of one dialog, so that a failure names them together.
        // The function returns at the first dialog that differs; later ones are not looked at.
        QStringList wrong;
        if (d.value(QStringLiteral("class")).toString() != (progress ? QLatin1String("QProgressDialog") : QLatin1String("QMessageBox")))
            wrong << QStringLiteral("class");
        if (d.value(QStringLiteral("title")).toString() != kTitle)
            wrong << QStringLiteral("title");
        if (!progress && d.value(QStringLiteral("text")).toString() != text)
            wrong << QStringLiteral("text");
        if (buttonsOf(d) != buttons)
            wrong << QStringLiteral("buttons ") + buttonsOf(d).join(QLatin1Char(','));
        if (d.value(QStringLiteral("windowFlags")).toString() != (progress ? kProgressFlags : kBoxFlags))
            wrong << QStringLiteral("windowFlags ") + d.value(QStringLiteral("windowFlags")).toString();
        if (d.value(QStringLiteral("requestedFlags")).toString() != (progress ? QString() : kBoxRequestedFlags))
            wrong << QStringLiteral("requestedFlags ") + d.value(QStringLiteral("requestedFlags")).toString();
        if (d.value(QStringLiteral("hasParent")).toBool() != e.parent)
            wrong << QStringLiteral("hasParent");
        // The progress dialog takes its parent's icon; the message boxes set none of their own.
        if (d.value(QStringLiteral("ownIcon")).toBool() != (progress && e.parent))
            wrong << QStringLiteral("ownIcon");
        if (!wrong.isEmpty())
            return ::testing::AssertionFailure() << "dialog " << i + 1 << " differs in " << wrong.join(QStringLiteral("; ")).toStdString();
    }
    return ::testing::AssertionSuccess();
}

// One row of the path table: what the run is given, then what it must report and leave. The rows
// are written positionally, so a new field belongs at the end with a default, otherwise the values
// of the existing rows move to the wrong fields.
struct PathCase
{
    const char* name;
    // Arguments that follow "switch" on the host's command line. Each "--answer" is one reply to a
    // dialog, and several are given in the order the dialogs appear.
    QStringList args;
    // Files placed in the application folder before the run. They hold the six bytes "module", not
    // the served module, since these rows only need them to be there.
    QStringList appFiles;
    Route route;
    QStringList events;
    QList<bool> results;
    // The name in the run's last "requested" record. The rows show the rule: "Software" when the
    // launch went through, "None" after a failed or declined switch.
    QString requestedAfter;
    Dialogs dialogs = kNoDialog;
    QStringList switcherArgs;  // empty: the stand-in did not run
    // How often the application's own check must have been asked. It stays 0 where the switch ends
    // before the check and where the row passes an empty one, and is 2 when two calls each get
    // that far.
    int appChecks = 0;
    // Requests that must have reached the module route. 0 is a real expectation: a row with a
    // parked module proves by it that nothing was fetched.
    int downloads = 0;
    // False leaves the application folder without OpenglSwitcher.exe, which is how the LaunchFails
    // row arrives at SWITCHER_NOT_FOUND.
    bool withSwitcher = true;
};

// GoogleTest calls this to print a parameter; without it a failure would show the struct as raw
// bytes.
void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

class SwitchPathTest : public ::testing::TestWithParam<PathCase>
{
};

const QString kSucceeded = QStringLiteral("OGL_SWITCH_RESULT:SWITCH_SUCCEEDED");

// Builds the same text that eventsOf produces, so event("NO_NETWORK") can be compared with its
// entries directly.
QString event(const char* value)
{
    return QStringLiteral("OGL_SWITCH_RESULT:") + QString::fromLatin1(value);
}

TEST_P(SwitchPathTest, ReportsReturnsAndLeavesTheRequestAsTheTableSays)
{
    const PathCase& c = GetParam();
#ifdef _WIN32
    // This concerns the row that starts with kInstalled. There the loader would have taken the
    // file before main, so the run would begin from a different current implementation than the
    // row describes.
    if (c.appFiles.contains(QStringLiteral("opengl32.dll")) && !c.args.contains(QStringLiteral("--load-module")))
        GTEST_SKIP() << "on Windows an opengl32.dll beside the executable is always the one the loader takes";
#endif
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    switch (c.route) {
    case Route::None:
        break;
    case Route::Module:
        // A short delay keeps the progress dialog up long enough to be seen and answered.
        server.stall(kModuleRoute, 300, zipOf(servedModule()));
        break;
    case Route::NotFound:
        server.respondStatus(kModuleRoute, 404);
        break;
    case Route::Garbage:
        server.stall(kModuleRoute, 300, "not a zip archive");
        break;
    case Route::Trickle:
        // 3,000,000 bytes in pieces of 3000, one every 20 ms, make 1000 pieces and some 20
        // seconds. The download is thus still running when the scripted cancel arrives.
        server.trickle(kModuleRoute, QByteArray(3000000, 't'), 3000, 20);
        break;
    }
    if (c.route != Route::None)
        runner.setDownloadServer(server.baseUrl());
    // Set for every row, whether or not it downloads. In the Module rows the digest belongs to the
    // very bytes inside the archive, so a refusal there cannot come from a digest mismatch.
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(servedModule()));
    ASSERT_TRUE(runner.addProbeProgram());
    // The recording program takes the real switcher's name. It writes down its arguments, which
    // lets the test check the hand-over without the application folder being changed by a real
    // switch.
    if (c.withSwitcher) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_RECORDING_SWITCHER), runner.appDir() + QStringLiteral("/OpenglSwitcher.exe")));
    }
    for (const QString& file : c.appFiles)
        ASSERT_TRUE(runner.addAppFile(file, "module"));

    const OsaTest::ScenarioResult result = runner.run(QStringList{QStringLiteral("switch")} + c.args, 60000);

    // Asserted before the rest, because a run that was cut short has incomplete records, and the
    // comparisons below would only add misleading failures.
    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    EXPECT_TRUE(result.errors().isEmpty()) << result.transcript().toStdString();
    EXPECT_EQ(eventsOf(result), c.events) << result.transcript().toStdString();
    EXPECT_EQ(switchResultsOf(result), c.results);
    EXPECT_EQ(lastRequested(result), c.requestedAfter);
    // Only a row that holds a value is checked; reading an optional without one would be
    // undefined.
    if (c.dialogs) {
        EXPECT_TRUE(showsExactly(result, *c.dialogs)) << result.transcript().toStdString();
    }
    EXPECT_EQ(result.ofType(QStringLiteral("appCheck")).size(), c.appChecks);
    // The server runs in rows without a route too, so the count can be compared in each row
    // without a special case.
    EXPECT_EQ(server.requests().count(kModuleRoute), c.downloads);
    // The rows are built before any runner exists, so they carry placeholders. "<app>" and
    // "<cache>" become this run's folders here; the per-run folder below the downloads is already
    // removed by switcherRecord.
    QStringList expectedArgs;
    for (const QString& arg : c.switcherArgs)
        expectedArgs.append(QString(arg).replace(QStringLiteral("<app>"), runner.appDir())
                                .replace(QStringLiteral("<cache>"), runner.cacheLocation() + QStringLiteral("/downloads")));
    // Joined, so that a difference prints as text.
    EXPECT_EQ(switcherRecord(runner).join(QLatin1Char('\n')).toStdString(), expectedArgs.join(QLatin1Char('\n')).toStdString());
}

// A module lying ready under its own name, not yet in the place from which the loader takes it.
// kInstalled is the state after a switch, with the file named opengl32.dll.
const QStringList kParked{QStringLiteral("opengl32software.dll")};
const QStringList kInstalled{QStringLiteral("opengl32.dll")};
const QStringList kSoftware{QStringLiteral("--request"), QStringLiteral("software")};
// A folder in "/" form, then the platform's own separator before the file name, as the library
// builds both paths.
const QString kDownloadedModule = QStringLiteral("<cache>") + QDir::separator() + QStringLiteral("opengl32software_win64.dll");
// The path handed over with "--bad_dll": in the table it goes with "--reason 3", while "--reason
// 4" leads to a plain "--switch".
const QString kBadDll = QStringLiteral("<app>") + QDir::separator() + QStringLiteral("opengl32.dll");

// After the dialogs the values are switcher arguments, application checks, downloads and whether
// the switcher is present; "{}, 0, 1" thus means not launched, not checked, one download.
// SecondCallReusesTheDownloadedModule shows how they combine: the first call downloads and the
// check refuses it, giving APP_CHECK_FAILED and false; the second passes the check and launches,
// giving success and true. That makes two checks but one download, and the switcher is handed the
// module fetched by the first call.
INSTANTIATE_TEST_SUITE_P(
    Paths, SwitchPathTest,
    ::testing::Values(
        PathCase{"CurrentEqualsRequested", {"--request", "system", "--confirmed", "0"}, {}, Route::None, {}, {false}, "None"},
        PathCase{"UserDeclinesTheRestart", kSoftware + QStringList{"--confirmed", "0", "--answer", "cancel"}, kParked,
                 Route::None, {event("SWITCH_DECLINED")}, {false}, "None", shows({{Box::Restart}})},
        PathCase{"NothingRequestedAfterOk", {"--request", "none", "--confirmed", "0", "--answer", "ok"}, kParked, Route::None,
                 {}, {false}, "None", shows({{Box::Restart}})},
        // The request is read again once the restart is confirmed: the host may have withdrawn it meanwhile.
        PathCase{"RequestWithdrawnWhileTheRestartBoxIsUp", kSoftware + QStringList{"--confirmed", "0", "--answer", "withdraw-ok"},
                 kParked, Route::None, {}, {false}, "None", shows({{Box::Restart}})},
        PathCase{"NothingRequestedAndCancel", {"--request", "none", "--confirmed", "0", "--answer", "cancel"}, {}, Route::None,
                 {event("SWITCH_DECLINED")}, {false}, "None", shows({{Box::Restart}})},
        PathCase{"NoInternetConnection", kSoftware + QStringList{"--answer", "ok"}, {}, Route::None, {event("NO_NETWORK")},
                 {false}, "None", shows({{Box::NoNetwork}})},
        PathCase{"RestartConfirmedThenNoInternetConnection",
                 kSoftware + QStringList{"--confirmed", "0", "--answer", "ok", "--answer", "ok"}, {}, Route::None,
                 {event("NO_NETWORK")}, {false}, "None", shows({{Box::Restart}, {Box::NoNetwork}})},
        PathCase{"BoxesWithoutAParent",
                 kSoftware + QStringList{"--no-parent", "--confirmed", "0", "--answer", "ok", "--answer", "ok"}, {},
                 Route::None, {event("NO_NETWORK")}, {false}, "None", shows({{Box::Restart, false}, {Box::NoNetwork, false}})},
        PathCase{"DownloadCancelled", kSoftware + QStringList{"--answer", "progress-cancel"}, {}, Route::Trickle,
                 {event("DOWNLOAD_DECLINED"), event("DOWNLOAD_FAILED")}, {false}, "None", shows({{Box::Progress}}), {}, 0, 1},
        PathCase{"DownloadFailedNothingInPlace", kSoftware, {}, Route::NotFound, {event("DOWNLOAD_FAILED")}, {false}, "None",
                 kUnchecked, {}, 0, 1},
        PathCase{"ArchiveUnusableNothingInPlace", kSoftware + QStringList{"--answer", "progress"}, {}, Route::Garbage,
                 {event("UNPACK_FAILED")}, {false}, "None", shows({{Box::Progress}}), {}, 0, 1},
        PathCase{"NoModuleAfterPreparation", {"--request", "7"}, {}, Route::None, {}, {false}, "None"},
        PathCase{"AppCheckRefuses", kSoftware + QStringList{"--app-check", "fail"}, kParked, Route::None,
                 {event("APP_CHECK_FAILED")}, {false}, "None", kNoDialog, {}, 1},
        PathCase{"LaunchSucceeds", kSoftware, kParked, Route::None, {kSucceeded}, {true}, "Software", kNoDialog, {"--switch"}, 1},
        PathCase{"ReasonOtherThanThreeIsNoBadModule", kSoftware + QStringList{"--reason", "4"}, kParked, Route::None,
                 {kSucceeded}, {true}, "Software", kNoDialog, {"--switch"}, 1},
        PathCase{"LaunchFails", kSoftware, kParked, Route::None, {event("SWITCHER_NOT_FOUND")}, {false}, "None", kNoDialog, {}, 1, 0,
                 false},
        PathCase{"BadModuleDownloadFailsButOneIsInPlace", kSoftware + QStringList{"--reason", "3"}, kInstalled,
                 Route::NotFound, {event("DOWNLOAD_FAILED"), kSucceeded}, {true}, "Software", kUnchecked,
                 {"--switch", "--bad_dll", kBadDll}, 1, 1},
        PathCase{"BadModuleParkedFetchesAFreshOne", kSoftware + QStringList{"--reason", "3", "--answer", "progress"}, kParked,
                 Route::Module, {kSucceeded}, {true}, "Software", shows({{Box::Progress}}),
                 {"--downloaded_module", kDownloadedModule, "--switch", "--bad_dll", kBadDll}, 1, 1},
        PathCase{"SecondCallReusesTheDownloadedModule",
                 kSoftware + QStringList{"--calls", "2", "--app-check", "fail,pass", "--answer", "progress"}, {}, Route::Module,
                 {event("APP_CHECK_FAILED"), kSucceeded}, {false, true}, "Software", shows({{Box::Progress}}),
                 {"--downloaded_module", kDownloadedModule, "--switch"}, 2, 1},
        PathCase{"NullTracker", kSoftware + QStringList{"--null-tracker"}, kParked, Route::None, {}, {true}, "Software", kNoDialog,
                 {"--switch"}, 1},
        PathCase{"EmptyAppCheck", kSoftware + QStringList{"--app-check", "empty"}, kParked, Route::None, {kSucceeded}, {true},
                 "Software", kNoDialog, {"--switch"}, 0},
        PathCase{"ParkedModuleNeedsNoDownloadNorConnection", kSoftware + QStringList{"--no-parent"}, kParked, Route::None,
                 {kSucceeded}, {true}, "Software", kNoDialog, {"--switch"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A build without a trusted digest says so once per process, before the first download, and what
// follows from it; the module that then arrives is refused as before.
// A cancel is the switcher's to handle: Qt's own cancel would reset the dialog's progress at once.
TEST(SwitchCancelTest, LeavesTheProgressDialogAsItWas)
{
    // No switcher or probe program is put in place here: the cancel ends the run during the
    // download, before either would be needed.
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.trickle(kModuleRoute, QByteArray(3000000, 't'), 3000, 20);
    runner.setDownloadServer(server.baseUrl());

    const OsaTest::ScenarioResult result =
        runner.run(QStringList{QStringLiteral("switch")} + kSoftware + QStringList{"--answer", "progress-cancel"});
    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    const QJsonObject after = result.first(QStringLiteral("afterCancel"));
    // An absent record would come back as an empty object, both values would read as 0, and the
    // comparison below would pass without having tested anything.
    ASSERT_FALSE(after.isEmpty()) << result.transcript().toStdString();
    EXPECT_EQ(after.value(QStringLiteral("value")).toInt(), after.value(QStringLiteral("valueBefore")).toInt());
    // A cancel is reported twice and in this order: first that the user declined, then that the
    // download failed as a result.
    EXPECT_EQ(eventsOf(result), (QStringList{event("DOWNLOAD_DECLINED"), event("DOWNLOAD_FAILED")}));
}

// Two instances of one user switching at the same moment download, unpack and hand over a module
// each, in the same private download folder: neither spoils the other's, and both switches go
// through. A trickled answer keeps the two downloads side by side until they end together.
TEST(SwitchTwoInstancesTest, BothDownloadsAndBothSwitchesGoThrough)
{
    // One runner serves both processes, so they share the application folder, the cache and the
    // switcher's record file. That sharing is what the test is about.
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
#ifdef OSA_SWITCH_TEST_MODULE_RENDERS
    // Windows tries a module before it goes in: both instances take one that loads and renders.
    const QByteArray module = servedModule();
#else
    // Bytes that do not compress, so that the archive takes a while to arrive.
    QByteArray module(256 * 1024, Qt::Uninitialized);
    // The seed must not be 0, because shifting and xoring 0 gives 0 again and the module would be
    // all zeros. Being fixed, it yields the same bytes in each run. The array starts
    // uninitialized, and the loop writes every byte of it.
    quint32 state = 2463534242u;
    for (char& byte : module) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the low 8 bits of each 32-bit state.
        byte = static_cast<char>(state);
    }
#endif
    // In 64 pieces, whatever the module's size.
    const QByteArray archive = zipOf(module);
    // The pieces are at least 4096 bytes. 256 KiB that do not compress give an archive a little
    // over 262144 bytes, so the division decides, and some 64 pieces at 5 ms each take about a
    // third of a second. An archive of 65536 bytes would go in 16 pieces. The cast gives qMax two
    // arguments of one type.
    server.trickle(kModuleRoute, archive, qMax(4096, int(archive.size() / 64)), 5);
    runner.setDownloadServer(server.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(module));
    ASSERT_TRUE(runner.addProbeProgram());
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_RECORDING_SWITCHER), runner.appDir() + QStringLiteral("/OpenglSwitcher.exe")));

    const QStringList args = QStringList{QStringLiteral("switch")} + kSoftware + QStringList{"--answer", "progress"};
    // Both processes get the same arguments and run at the same time; each result is then held to
    // the full expectation of a single successful switch.
    const std::vector<OsaTest::ScenarioResult> results = runner.runTogether({args, args});

    for (const OsaTest::ScenarioResult& result : results) {
        ASSERT_TRUE(result.finished) << result.transcript().toStdString();
        EXPECT_EQ(eventsOf(result), QStringList{kSucceeded}) << result.transcript().toStdString();
        EXPECT_EQ(switchResultsOf(result), QList<bool>{true});
    }
    // Two requests show that neither instance picked up the other's download.
    EXPECT_EQ(server.requests().count(kModuleRoute), 2);
    // Each switcher was handed a whole module of its own.
    QStringList handed;
    QStringList modules;
    // The file is read directly and not through switcherRecord, which would remove the run folder
    // from the paths, the part that tells the two modules apart. The prefixes "module-bytes=" and
    // "arg=" are 13 and 4 characters long.
    for (const QByteArray& line : readAll(runner.appDir() + QStringLiteral("/switcher-record.txt")).split('\n')) {
        if (line.startsWith("module-bytes="))
            handed << QString::fromLatin1(line.mid(13));
        // Brought into "/" form, because QDirIterator returns such paths and the two lists are
        // compared below.
        if (line.startsWith("arg=") && line.endsWith(".dll"))
            modules << QDir::fromNativeSeparators(QString::fromUtf8(line.mid(4)));
    }
    // Both sizes are the same, so it does not matter which switcher wrote its record first. A
    // truncated or mixed-up module would show as another number.
    EXPECT_EQ(handed, (QStringList{QString::number(module.size()), QString::number(module.size())}));
    // Stops here unless there are exactly two, since first() and last() need entries, and with a
    // single entry they would be the same one.
    ASSERT_EQ(modules.size(), 2);
    EXPECT_NE(modules.first(), modules.last());
    // Nothing else stays of the two downloads: the stand-in switcher leaves the modules it was handed,
    // which the real one takes away.
    QStringList left;
    QDirIterator files(runner.cacheLocation() + QStringLiteral("/downloads"), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        left << files.next();
    // Neither the folder walk nor the two processes have a fixed order, so both lists are sorted
    // before they are compared.
    left.sort();
    modules.sort();
    EXPECT_EQ(left, modules);
}

// Makes two calls in one process. Both download the module and refuse it, which gives two events
// and two requests, while the warning may appear once. The second request also shows that a
// refused module is not kept for the next call, unlike one that passed its digest.
TEST(SwitchWithoutTrustedDigestTest, WarnsOncePerProcessAndRefusesTheModule)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    // The archive itself is sound and has the module at its top level, so the refusal comes from
    // the missing trust and not from the unpacking.
    server.stall(kModuleRoute, 300, zipOf(kModule));
    runner.setDownloadServer(server.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_ED25519"), QString());

    const OsaTest::ScenarioResult result = runner.run(
        QStringList{QStringLiteral("switch")} + kSoftware
        + QStringList{"--calls", "2", "--answer", "progress", "--answer", "progress"});

    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    EXPECT_EQ(eventsOf(result), (QStringList{event("UNPACK_FAILED"), event("UNPACK_FAILED")}));
    EXPECT_EQ(server.requests().count(kModuleRoute), 2);
    // Source name, line and text of each warning are joined into one string and compared as a
    // whole. The line in it is the one the record carries, so whoever changes that record in the
    // host must change it here too.
    QStringList warnings;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String("WARNING"))
            warnings << log.value(QStringLiteral("file")).toString() + QLatin1Char(':')
                            + QString::number(log.value(QStringLiteral("line")).toInt()) + QLatin1Char(' ')
                            + log.value(QStringLiteral("text")).toString();
    }
    EXPECT_EQ(warnings, QStringList{QStringLiteral(
                            "App/OpenglSwitcherAPI/Win/OpenglSwitchHelper:445 No trusted SHA-256 digest is configured "
                            "(OPENGL_SWITCHER_TRUSTED_SHA256 at build time), and no signing key "
                            "(OPENGL_SWITCHER_TRUSTED_ED25519): every downloaded software module is refused and the "
                            "switch reports UNPACK_FAILED")});
}

// The answer the process gave first stands, also after the module has been loaded meanwhile.
TEST(SwitchCurrentImplementationTest, KeepsItsFirstAnswerForTheLifeOfTheProcess)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the loader takes opengl32.dll before main: there is no later load to ignore";
#endif
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    ASSERT_TRUE(runner.addLoadableAppFile(QStringLiteral("opengl32.dll")));
    // The order of the options is the test: ask, load the module, ask again, all in one process.
    const OsaTest::ScenarioResult result = runner.run({"switch", "--query-first", "--load-module", "--query"});
    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    // Without this check a failed load would also leave the second answer at "System", and the
    // test would pass for the wrong reason.
    EXPECT_TRUE(result.first(QStringLiteral("loaded")).value(QStringLiteral("ok")).toBool()) << result.transcript().toStdString();
    QStringList answers;
    for (const QJsonObject& line : result.ofType(QStringLiteral("current")))
        answers << line.value(QStringLiteral("name")).toString();
    EXPECT_EQ(answers, (QStringList{"System", "System"}));
}

// One way a server can misbehave, with the record it must lead to. A row has either logReason, for
// a download that failed, or intakeLine and intakeRecord, for one that arrived and was then turned
// down.
struct HostileServerCase
{
    const char* name;
    // Installs the answer on a started server, so each row can use a different server call with
    // its own arguments.
    std::function<void(OsaTest::LocalHttpServer&)> route;
    const char* result;
    const char* logReason;  // the failed download's record ends with it; nullptr: no such record
    // Otherwise the intake's ERROR record at this line, which holds the text ("%1": the module's address).
    int intakeLine = 0;
    // Compared as the beginning of the record, after "%1" has been replaced and the line put in
    // front; nullptr leaves only the general checks.
    const char* intakeRecord = nullptr;
};

void PrintTo(const HostileServerCase& c, std::ostream* out)
{
    *out << c.name;
}

class SwitchHostileServerTest : public ::testing::TestWithParam<HostileServerCase>
{
};

// A misbehaving download server ends the attempt in bounded time and memory: the host runs under a
// memory cap, so a download that got past its bounds fails the run instead of swapping.
TEST_P(SwitchHostileServerTest, EndsTheAttemptBoundedAndSaysWhy)
{
    const HostileServerCase& c = GetParam();
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    c.route(server);
    runner.setDownloadServer(server.baseUrl());
    // The digest belongs to kModule, so the row that serves "other bytes" in a proper archive gets
    // through the unpacking and is refused for its digest.
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(kModule));
    // The limits are lowered so that a row ends within seconds. Their values return in the
    // expected texts, "nothing arrived for 1000 ms" and "fewer than 1000 bytes arrived in 1500
    // ms", and the module limit of 4 MiB goes into the archive cap; change both places together.
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_MAX_MODULE_BYTES"), QString::number(4 * 1024 * 1024));
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_INACTIVITY_MS"), QStringLiteral("1000"));
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_FLOOR_BYTES"), QStringLiteral("1000"));
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_FLOOR_WINDOW_MS"), QStringLiteral("1500"));
    runner.limitMemory(1536);
    // The switcher is there although these runs must not reach it; the expected event then cannot
    // be replaced by SWITCHER_NOT_FOUND.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_RECORDING_SWITCHER), runner.appDir() + QStringLiteral("/OpenglSwitcher.exe")));

    const OsaTest::ScenarioResult result = runner.run({"switch", "--request", "software", "--answer", "progress"});

    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    EXPECT_EQ(eventsOf(result), QStringList{event(c.result)}) << result.transcript().toStdString();
    EXPECT_EQ(switchResultsOf(result), QList<bool>{false});
    QStringList records;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("line")).toInt() == 440)
            records << log.value(QStringLiteral("severity")).toString() + QLatin1Char(' ') + log.value(QStringLiteral("text")).toString();
    }
    if (c.logReason) {
        // The three-argument form of arg() fills all places in one pass, so a "%" sequence inside
        // an address is not taken for a further place.
        EXPECT_EQ(records, QStringList{QStringLiteral("ERROR Download of %1%2 failed: %3")
                                           .arg(server.baseUrl(), kModuleRoute, QString::fromLatin1(c.logReason))});
    } else {
        EXPECT_TRUE(records.isEmpty()) << records.join(QLatin1Char('\n')).toStdString();
    }
    // Every failed switch says why in one ERROR record.
    QStringList errors;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String("ERROR"))
            errors << QString::number(log.value(QStringLiteral("line")).toInt()) + QLatin1Char(' ') + log.value(QStringLiteral("text")).toString();
    }
    // Asserted, because first() below needs an entry. It also rules out a failure that is logged
    // twice or not at all.
    ASSERT_EQ(errors.size(), 1) << errors.join(QLatin1Char('\n')).toStdString();
    // For the web page row this builds "450 Cannot unpack the software module from <address>: not
    // a zip archive". Only the start is compared, so the record may go on with details.
    if (c.intakeRecord) {
        const QString expected = QString::number(c.intakeLine) + QLatin1Char(' ')
                                 + QString::fromUtf8(c.intakeRecord).arg(server.baseUrl() + kModuleRoute);
        EXPECT_TRUE(errors.first().startsWith(expected)) << errors.first().toStdString() << "\n  expected " << expected.toStdString();
    }
    // No file may stay after a failed attempt, hidden ones included. A folder that was never
    // created lists as empty as well and satisfies this.
    EXPECT_TRUE(QDir(runner.homeDir() + QStringLiteral("/cache/ZephraTest/ScenarioHost/downloads"))
                    .entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Without a server the user is told there is no connection, and the record names what was tried.
TEST(SwitchWithoutServerTest, SaysWhichAddressWasTried)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    // The test depends on nothing listening at this loopback port: the expected record ends in
    // "Connection refused", which the system reports for a closed port.
    runner.setDownloadServer(QStringLiteral("http://127.0.0.1:9"));
    const OsaTest::ScenarioResult result = runner.run({"switch", "--request", "software", "--answer", "ok"});
    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    EXPECT_EQ(eventsOf(result), QStringList{event("NO_NETWORK")});
    QStringList errors;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String("ERROR"))
            errors << QString::number(log.value(QStringLiteral("line")).toInt()) + QLatin1Char(' ') + log.value(QStringLiteral("text")).toString();
    }
    // Comparing with a list of one entry also checks that no second error was logged for the same
    // attempt.
    EXPECT_EQ(errors, QStringList{QStringLiteral("455 No connection for the software module download from "
                                                 "http://127.0.0.1:9/dl/support/opengl32software_win64.zip: 127.0.0.1:9: Connection refused")});
}

// The cap on the archive: 4 MiB for the module, plus what the zip format adds around it.
constexpr qint64 kArchiveCap = 4 * 1024 * 1024 + (4 * 1024 * 1024) / 3000 + 128 * 1024;

// The size in the last two rows is kArchiveCap worked out: 4194304 + 4194304 / 3000, rounded down
// to 1398, + 131072 = 4326774. One row declares a length of 4326775, a single byte over; the
// endless chunked one declares none, so the limit must be applied to the bytes as they arrive. In
// the trickle row the gaps of 300 ms stay under the 1000 ms limit, but 1500 ms bring only about 5
// of the 1000 bytes required.
INSTANTIATE_TEST_SUITE_P(
    Servers, SwitchHostileServerTest,
    ::testing::Values(
        // Asked for as it is, the gzip answer is saved unchanged and is then no zip archive.
        HostileServerCase{"GzipBombAsTheModule",
                          [](OsaTest::LocalHttpServer& s) { s.serveEncoded(kModuleRoute, OsaTest::gzipBomb(256 * 1024 * 1024), "gzip"); },
                          "UNPACK_FAILED", nullptr, 450, "Cannot unpack the software module from %1: not a zip archive"},
        HostileServerCase{"WebPageAsTheModule",
                          [](OsaTest::LocalHttpServer& s) { s.serveTyped(kModuleRoute, "<html><body>Sign in</body></html>", "text/html"); },
                          "UNPACK_FAILED", nullptr, 450, "Cannot unpack the software module from %1: not a zip archive"},
        HostileServerCase{"ArchiveWithoutTheModule",
                          [](OsaTest::LocalHttpServer& s) { s.serve(kModuleRoute, zipOf(kModule, QStringLiteral("dll/opengl32software.dll"))); },
                          "UNPACK_FAILED", nullptr, 450,
                          "Cannot unpack the software module from %1: no member \"opengl32software.dll\" at its top level"},
        HostileServerCase{"ModuleOfOtherBytes", [](OsaTest::LocalHttpServer& s) { s.serve(kModuleRoute, zipOf("other bytes")); },
                          "UNPACK_FAILED", nullptr, 452,
                          "Software module from %1 refused: its SHA-256 "
                          "a3ead5eedad5df82318c51685dbc1c147a36d1ff8584fc82de6b08d0bf63a795 is not among the 1 trusted digests, and it has no signed statement"},
        HostileServerCase{"NotFound", [](OsaTest::LocalHttpServer& s) { s.respondStatus(kModuleRoute, 404); },
                          "DOWNLOAD_FAILED", "status 2 (HTTP 404 Not Found)"},
        HostileServerCase{"RedirectToAnotherOrigin",
                          [](OsaTest::LocalHttpServer& s) { s.redirect(kModuleRoute, 302, QStringLiteral("http://127.0.0.2:9/m.zip")); },
                          "DOWNLOAD_FAILED", "status 5 (redirect to another origin refused: http://127.0.0.2:9/m.zip)"},
        HostileServerCase{"StallBeforeTheHeaders", [](OsaTest::LocalHttpServer& s) { s.stallForever(kModuleRoute); },
                          "DOWNLOAD_FAILED", "nothing arrived for 1000 ms"},
        HostileServerCase{"StallInTheMiddle",
                          [](OsaTest::LocalHttpServer& s) { s.stallMidway(kModuleRoute, zipOf(kModule), 100); },
                          "DOWNLOAD_FAILED", "nothing arrived for 1000 ms"},
        // A byte every 300 ms never meets the inactivity limit; the floor ends it.
        HostileServerCase{"TrickleBelowTheFloor",
                          [](OsaTest::LocalHttpServer& s) { s.trickle(kModuleRoute, QByteArray(20000, 't'), 1, 300); },
                          "DOWNLOAD_FAILED", "fewer than 1000 bytes arrived in 1500 ms"},
        HostileServerCase{"ChunkedBodyWithoutEnd", [](OsaTest::LocalHttpServer& s) { s.stream(kModuleRoute, "c", -1, true); },
                          "DOWNLOAD_FAILED", "larger than 4326774 bytes"},
        HostileServerCase{"DeclaredLargerThanTheCap",
                          [](OsaTest::LocalHttpServer& s) { s.stream(kModuleRoute, "d", kArchiveCap + 1, false); },
                          "DOWNLOAD_FAILED", "larger than 4326774 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });


class SwitchOverHttpsTest : public ::testing::TestWithParam<OsaTest::HttpsCase>
{
};

// The whole switch with the real switcher program, the module served over HTTPS by a real web
// server in the documented configuration; a certificate the host cannot trust, or a redirect to
// plain HTTP, fails the download with a record that says why, and nothing is fetched otherwise.
TEST_P(SwitchOverHttpsTest, DownloadsOnlyFromATrustedServer)
{
    const OsaTest::HttpsCase& c = GetParam();
    const QByteArray module = readAll(QStringLiteral(OSA_SWITCH_TEST_MODULE));
    // A module that could not be read would be empty, and its archive and digest would still agree
    // with each other, so the run would no longer test a real library.
    ASSERT_FALSE(module.isEmpty());
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::NginxServer nginx;
    // A row asks either for the server that redirects to plain HTTP or for one that presents the
    // row's certificate. The base address is read only after the server has started.
    if (c.redirectToHttp)
        ASSERT_TRUE(nginx.startRedirecting()) << nginx.error().toStdString();
    else
        ASSERT_TRUE(nginx.start(c.certificate)) << nginx.error().toStdString();
    ASSERT_TRUE(nginx.put(kModuleRoute, zipOf(module)));
    runner.setDownloadServer(nginx.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(module));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), runner.appDir() + QStringLiteral("/OpenglSwitcher.exe")));
    ASSERT_TRUE(runner.addProbeProgram());

    // "--ca-file" names the authority the host shall accept for this run, so the outcome depends
    // on the row's certificate and not on what the machine trusts.
    const OsaTest::ScenarioResult result = runner.run(
        {"switch", "--request", "software", "--answer", "progress", "--ca-file", nginx.caFile()});
    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    QStringList records;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("line")).toInt() == 440)
            records << log.value(QStringLiteral("severity")).toString() + QLatin1Char(' ') + log.value(QStringLiteral("text")).toString();
    }
    const QList<OsaTest::NginxServer::Request> requests = nginx.requests();
    // Three outcomes follow: a good certificate leads to a complete switch, tlsError to a failed
    // handshake without a request, and redirectToHttp to one request that is answered but not
    // followed.
    if (!c.redirectToHttp && !c.tlsError) {
        EXPECT_EQ(eventsOf(result), QStringList{kSucceeded}) << result.transcript().toStdString();
        // The real switcher program ran here, so the module must lie under the name the loader
        // looks for, byte for byte as it was served.
        EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32.dll")), module);
        EXPECT_TRUE(records.isEmpty()) << records.join(QLatin1Char('\n')).toStdString();
        // One request and no more: a retry or a second fetch would show here. The assertion also
        // guards the calls to first() below.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().path, kModuleRoute);
        EXPECT_EQ(requests.first().status, 200);
        // The prefix leaves open which TLS 1.x version the two sides agree on.
        EXPECT_TRUE(requests.first().tlsProtocol.startsWith(QStringLiteral("TLSv1."))) << requests.first().tlsProtocol.toStdString();
#if QT_VERSION_MAJOR >= 6
        // Qt 6 asks for HTTP/2 over TLS by itself, and the documented configuration offers it.
        EXPECT_EQ(requests.first().protocol, QStringLiteral("HTTP/2.0"));
#else
        EXPECT_EQ(requests.first().protocol, QStringLiteral("HTTP/1.1"));
#endif
    } else {
        EXPECT_EQ(eventsOf(result), QStringList{event("DOWNLOAD_FAILED")}) << result.transcript().toStdString();
        // A failed download must not reach the application folder; the file would otherwise be
        // loaded at the next start.
        EXPECT_FALSE(QFile::exists(runner.appDir() + QStringLiteral("/opengl32.dll")));
        ASSERT_EQ(records.size(), 1) << result.transcript().toStdString();
        const QString head = QStringLiteral("ERROR Download of %1%2 failed: ").arg(nginx.baseUrl(), kModuleRoute);
        if (c.tlsError) {
            // Qt says only that the handshake failed; the record says why.
            EXPECT_TRUE(records.first().startsWith(head + QStringLiteral("status 1 (SSL handshake failed")))
                << records.first().toStdString();
            EXPECT_TRUE(records.first().contains(QString::fromLatin1(c.tlsError))) << records.first().toStdString();
            // The server logs a request only after the handshake, so an empty list shows that the
            // host stopped there and did not send the request regardless.
            EXPECT_TRUE(requests.isEmpty()) << "a request got past the refused handshake";
        } else {
            // The redirect leads to the same path on the plain server. The record has to name that
            // target, and the single request with status 302 shows the host saw the redirect and
            // stopped.
            EXPECT_EQ(records.first().toStdString(),
                      (head + QStringLiteral("status 5 (redirect to another origin refused: %1%2)")
                                  .arg(nginx.plainBaseUrl(), kModuleRoute)).toStdString());
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests.first().status, 302);
        }
        EXPECT_TRUE(QDir(runner.cacheLocation() + QStringLiteral("/downloads"))
                        .entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // The plain-HTTP server of the same files: nothing went there instead.
    EXPECT_TRUE(nginx.plainRequests().isEmpty());
}

// The rows come from the shared list of HTTPS cases, so a case added there is run here as well and
// must fit one of the three outcomes above.
INSTANTIATE_TEST_SUITE_P(
    Certificates, SwitchOverHttpsTest,
    ::testing::ValuesIn(OsaTest::kHttpsCases),
    [](const auto& info) { return std::string(info.param.name); });

// The implementation named in the run's first "current" record, or an empty string if there is
// none. A test that needs later answers too has to go through ofType instead.
QString current(const OsaTest::ScenarioResult& result)
{
    return result.first(QStringLiteral("current")).value(QStringLiteral("name")).toString();
}

// The record of which module files were found; its "installed" and "downloaded" flags are read
// after switching back.
QJsonObject files(const OsaTest::ScenarioResult& result)
{
    return result.first(QStringLiteral("files"));
}

// Varies only the name of the application folder; the switch itself and its expectations are the
// same for each row.
struct FolderCase
{
    const char* name;
    const char* nativeName;  // the application folder's name as bytes; nullptr: the runner's own
};

void PrintTo(const FolderCase& c, std::ostream* out)
{
    *out << c.name;
}

class SwitchEndToEndTest : public ::testing::TestWithParam<FolderCase>
{
};

#ifdef OSA_SWITCH_TEST_MODULE_RENDERS
// The start-up check with the real probe, as the host's next start makes it.
OsaTest::ScenarioResult checkWithRealProbe(OsaTest::ScenarioRunner& runner, const QStringList& answers)
{
    // "--report-probe" asks for the "probe" record, from which the caller reads version and
    // renderer.
    QStringList args{QStringLiteral("check"), QStringLiteral("--probe"), QStringLiteral("real"),
                     QStringLiteral("--report-probe")};
    // Each answer gets an "--answer" of its own, in dialog order. An empty list scripts no reply,
    // for a start that is expected to show no dialog.
    for (const QString& answer : answers)
        args << QStringLiteral("--answer") << answer;
    return runner.run(args);
}
#endif

// The whole way with the real switcher program and a real shared library as the module, which the
// maker signed after this host was built: no digest is trusted, only the maker's key. On Windows
// that is the module a maker ships, and the system's OpenGL cannot make a context here: the start
// after the switch passes its probe on the module alone.
TEST_P(SwitchEndToEndTest, DownloadsVerifiesInstallsAndSwitchesBack)
{
    const QByteArray module = readAll(QStringLiteral(OSA_SWITCH_TEST_MODULE));
    ASSERT_FALSE(module.isEmpty());
    OsaTest::StatementFields release;
    // This number comes back below: the switcher must have written "release 7" next to the
    // installed module.
    release.release = 7;
    const QByteArray statement = OsaTest::signedStatement(module, QStringLiteral("second"), release);
    ASSERT_FALSE(statement.isEmpty());
    const QByteArray archive = OsaTest::moduleArchive(module, statement);
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    // Filled only for a row with a name of its own. It is set up before the switcher and the probe
    // are copied in, so they land in the folder under its final name, and as a local of the test
    // it stays in force until the end.
    std::optional<OsaTest::NativeFolderName> folderName;
    if (GetParam().nativeName) {
#ifdef _WIN32
        GTEST_SKIP() << "Windows names are UTF-16: there are no bytes that Qt could lose";
#endif
        folderName.emplace(runner.appDir(), GetParam().nativeName);
        ASSERT_TRUE(folderName->isValid());
    }
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.stall(kModuleRoute, 300, archive);
    runner.setDownloadServer(server.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), QString());
    const QString program = runner.appDir() + QStringLiteral("/OpenglSwitcher.exe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), program));
    ASSERT_TRUE(runner.addProbeProgram());

#ifdef OSA_SWITCH_TEST_MODULE_RENDERS
    // The baseline before the switch: without a module the check fails and the probe reports
    // version 0. Only against this does the later success show that the module, and not the
    // system, provides OpenGL.
    const OsaTest::ScenarioResult onSystem = checkWithRealProbe(runner, {QStringLiteral("ok")});
    ASSERT_TRUE(onSystem.finished) << onSystem.transcript().toStdString();
    EXPECT_EQ(onSystem.status(), QStringLiteral("Failed")) << onSystem.transcript().toStdString();
    EXPECT_EQ(onSystem.first(QStringLiteral("probe")).value(QStringLiteral("version")).toInt(), 0)
        << "the system's OpenGL makes no context on this display";
    EXPECT_EQ(current(onSystem), QStringLiteral("System"));
#endif

    const OsaTest::ScenarioResult toSoftware = runner.run({"switch", "--request", "software", "--answer", "progress"});
    ASSERT_TRUE(toSoftware.finished) << toSoftware.transcript().toStdString();
    EXPECT_EQ(eventsOf(toSoftware), QStringList{kSucceeded}) << toSoftware.transcript().toStdString();
    // Still "System" after a successful switch: the running process keeps what it started with,
    // and the change shows from the next start on.
    EXPECT_EQ(current(toSoftware), QStringLiteral("System"));
    EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32.dll")), module);
    EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/OpenglSwitcher.release")), QByteArray("release 7\n"));
    EXPECT_TRUE(QDir(runner.cacheLocation() + QStringLiteral("/downloads"))
                    .entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the archive is deleted, and the module and its statement were the switcher program's to take";

    // A fresh process on the same application folder. "--load-module" has it load the installed
    // file, and the query then answers "Software".
    const OsaTest::ScenarioResult nextStart = runner.run({"switch", "--load-module", "--query"});
    EXPECT_TRUE(nextStart.first(QStringLiteral("loaded")).value(QStringLiteral("ok")).toBool()) << nextStart.transcript().toStdString();
    EXPECT_EQ(current(nextStart), QStringLiteral("Software"));

#ifdef OSA_SWITCH_TEST_MODULE_RENDERS
    // The same check as before the switch, now with no scripted answer. It has to pass by itself,
    // with renderer and version coming from the module.
    const OsaTest::ScenarioResult onModule = checkWithRealProbe(runner, {});
    ASSERT_TRUE(onModule.finished) << onModule.transcript().toStdString();
    EXPECT_EQ(onModule.status(), QStringLiteral("Ok")) << onModule.transcript().toStdString();
    EXPECT_EQ(current(onModule), QStringLiteral("Software"));
    const QJsonObject probe = onModule.first(QStringLiteral("probe"));
    EXPECT_EQ(probe.value(QStringLiteral("renderer")).toString(), QStringLiteral("softpipe"));
    EXPECT_GE(probe.value(QStringLiteral("version")).toInt(), 3);
    EXPECT_TRUE(probe.value(QStringLiteral("versionString")).toString().startsWith(QLatin1String("3.3")))
        << onModule.transcript().toStdString();
    EXPECT_TRUE(onModule.errors().isEmpty()) << onModule.transcript().toStdString();
#endif

    // Switching back keeps the module: it leaves the name the loader looks for and is parked as
    // opengl32software.dll with its bytes unchanged, where a later switch can find it.
    const OsaTest::ScenarioResult toSystem = runner.run({"switch", "--load-module", "--request", "system"});
    EXPECT_EQ(eventsOf(toSystem), QStringList{kSucceeded}) << toSystem.transcript().toStdString();
    EXPECT_EQ(files(toSystem).value(QStringLiteral("installed")).toBool(), false);
    EXPECT_EQ(files(toSystem).value(QStringLiteral("downloaded")).toBool(), true);
    EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32software.dll")), module);

    const OsaTest::ScenarioResult afterBack = runner.run({"switch", "--query"});
    EXPECT_EQ(current(afterBack), QStringLiteral("System"));
    // One download for the whole round trip, so the way back to the system's OpenGL needed none.
    EXPECT_EQ(server.requests().count(kModuleRoute), 1);
}

// In the second name the space after \xfe matters: a hex escape runs on through hex digits, so a
// "b" directly behind it would become part of the escape. nullptr in the first row keeps the
// folder the runner made.
INSTANTIATE_TEST_SUITE_P(
    Folders, SwitchEndToEndTest,
    ::testing::Values(FolderCase{"PlainFolder", nullptr},
                      // Linux names are bytes; Qt turns these into U+FFFD, which names another folder.
                      FolderCase{"FolderNameThatIsNotUtf8", "a \xff\xfe b"}),
    [](const auto& info) { return std::string(info.param.name); });

#ifdef OSA_SWITCH_TEST_MODULE_RENDERS
// Every file under the folder with its bytes, to show that a refused switch left it as it was.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    // Keyed by the path relative to the folder. Comparing two such maps finds added, missing,
    // renamed and altered files at once, hidden ones and those in subfolders included.
    QMap<QString, QByteArray> contents;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        contents.insert(QDir(folder).relativeFilePath(path), readAll(path));
    }
    return contents;
}

struct ModuleLoadCase
{
    const char* name;
    const char* module;  // the module served, trusted by its digest
    QStringList whys;    // what the refusal may say, one of these; none: it goes in
};

void PrintTo(const ModuleLoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class SwitchModuleLoadTest : public ::testing::TestWithParam<ModuleLoadCase>
{
};

// The host's loader takes "opengl32.dll" before main at every start, so a trusted module that
// cannot load here, or makes no OpenGL 3 context, must not go in: it is refused with a record
// that says why, the switch fails, and the application folder stays as it was. The system's
// OpenGL makes no context on this display, so only the module itself can pass.
TEST_P(SwitchModuleLoadTest, TakesOnlyAModuleThatLoadsAndRenders)
{
    const ModuleLoadCase& c = GetParam();
    const QByteArray module = readAll(QString::fromUtf8(c.module));
    ASSERT_FALSE(module.isEmpty()) << c.module;
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.stall(kModuleRoute, 300, zipOf(module));
    runner.setDownloadServer(server.baseUrl());
    // The module is trusted by its digest in each row, so a refusal can only come from trying to
    // load it or to render with it.
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(module));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), runner.appDir() + QStringLiteral("/OpenglSwitcher.exe")));
    ASSERT_TRUE(runner.addProbeProgram());
    // Taken after the switcher and the probe are in place and right before the run, so any
    // difference afterwards is the run's doing.
    const QMap<QString, QByteArray> before = folderContents(runner.appDir());

    const OsaTest::ScenarioResult result = runner.run({"switch", "--request", "software", "--answer", "progress"});

    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    QStringList refusals;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String("ERROR"))
            refusals << QString::number(log.value(QStringLiteral("line")).toInt()) + QLatin1Char(' ')
                            + log.value(QStringLiteral("text")).toString();
    }
    // No accepted reason means that the module must go in; otherwise exactly one refusal is
    // expected, and the request must be back at "None".
    if (c.whys.isEmpty()) {
        EXPECT_EQ(eventsOf(result), QStringList{kSucceeded}) << result.transcript().toStdString();
        EXPECT_TRUE(refusals.isEmpty()) << refusals.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32.dll")), module);
        EXPECT_EQ(lastRequested(result), QStringLiteral("Software"));
    } else {
        EXPECT_EQ(eventsOf(result), QStringList{event("UNPACK_FAILED")}) << result.transcript().toStdString();
        EXPECT_EQ(switchResultsOf(result), QList<bool>{false});
        EXPECT_EQ(lastRequested(result), QStringLiteral("None"));
        ASSERT_EQ(refusals.size(), 1) << result.transcript().toStdString();
        // The fixed beginning of the refusal, with the record's line in front. What follows is the
        // loader's or the probe's reason, checked separately because it can differ between
        // systems.
        const QString head = QStringLiteral("450 Cannot unpack the software module from %1%2: it does not load on this machine: ")
                                 .arg(server.baseUrl(), kModuleRoute);
        EXPECT_TRUE(refusals.first().startsWith(head)) << refusals.first().toStdString();
        // One match is enough. The 32-bit row lists two texts, since its module is either rejected
        // as an image or passed over for a library elsewhere.
        EXPECT_TRUE(std::any_of(c.whys.begin(), c.whys.end(), [&](const QString& why) { return refusals.first().contains(why); }))
            << refusals.first().toStdString();
        EXPECT_EQ(folderContents(runner.appDir()), before);
    }
    // Neither the refused module nor the folder it was tried in stays behind.
    EXPECT_TRUE(QDir(runner.cacheLocation() + QStringLiteral("/downloads"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty())
        << QDir(runner.cacheLocation() + QStringLiteral("/downloads")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
}

// Three rows must be refused and one must go in. The last uses the same module as the end-to-end
// test and shows that the check does not turn away a working one.
INSTANTIATE_TEST_SUITE_P(
    Modules, SwitchModuleLoadTest,
    ::testing::Values(
        ModuleLoadCase{"ImportsADllThatDoesNotExist", OSA_MISSING_IMPORT_MODULE, {"(0xC0000135: a DLL it needs was not found)"}},
        // Windows ends the start with STATUS_INVALID_IMAGE_FORMAT; Wine passes over the file to a
        // library of that name elsewhere.
        ModuleLoadCase{"ThirtyTwoBitDll", OSA_32BIT_MODULE,
                       {"(0xC000007B: a DLL it needs is not an image this process can load, such as a 32-bit DLL)",
                        "the loader took C:\\windows\\system32\\opengl32.dll instead"}},
        ModuleLoadCase{"ContextCreationFails", OSA_CONTEXTLESS_MODULE, {"it makes no OpenGL context"}},
        ModuleLoadCase{"RealModule", OSA_SWITCH_TEST_MODULE, {}}),
    [](const auto& info) { return std::string(info.param.name); });
#endif

} // namespace

int main(int argc, char** argv)
{
    // Created before the tests run and alive until they have ended, because Qt's event-driven
    // classes need an application object. It keeps references to argc and argv, which as
    // parameters of main outlive it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
