#include "LocalHttpServer.h"
#include "ScenarioRunner.h"

#include <gtest/gtest.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <functional>

namespace {

const QString kModuleRoute = QStringLiteral("/dl/support/opengl32software_win64.zip");

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray zipOf(const QByteArray& module)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.zip"));
    {
        QuaZip zip(path);
        zip.open(QuaZip::mdCreate);
        QuaZipFile file(&zip);
        file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("opengl32software.dll")));
        file.write(module);
        file.close();
        zip.close();
    }
    return readAll(path);
}

QString sha256(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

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

QList<bool> switchResultsOf(const OsaTest::ScenarioResult& result)
{
    QList<bool> values;
    for (const QJsonObject& line : result.ofType(QStringLiteral("switch")))
        values.append(line.value(QStringLiteral("result")).toBool());
    return values;
}

QString lastRequested(const OsaTest::ScenarioResult& result)
{
    const QList<QJsonObject> lines = result.ofType(QStringLiteral("requested"));
    return lines.isEmpty() ? QString() : lines.last().value(QStringLiteral("name")).toString();
}

QStringList switcherRecord(const OsaTest::ScenarioRunner& runner)
{
    QStringList values;
    for (const QByteArray& line : readAll(runner.appDir() + QStringLiteral("/switcher-record.txt")).split('\n')) {
        if (line.startsWith("arg="))
            values.append(QString::fromUtf8(line.mid(4)));
    }
    return values;
}

const QByteArray kModule = QByteArray("stand-in module bytes ").repeated(100);

enum class Route { None, Module, NotFound, Garbage, Trickle };

struct PathCase
{
    const char* name;
    QStringList args;
    QStringList appFiles;
    Route route;
    QStringList events;
    QList<bool> results;
    QString requestedAfter;
    int dialogs = 0;  // -1: not checked (a 404 may come and go between two looks)
    QStringList switcherArgs;  // empty: the stand-in did not run
    int appChecks = 0;
    int downloads = 0;
    bool withSwitcher = true;
};

class SwitchPathTest : public ::testing::TestWithParam<PathCase>
{
};

const QString kSucceeded = QStringLiteral("OGL_SWITCH_RESULT:SWITCH_SUCCEEDED");

QString event(const char* value)
{
    return QStringLiteral("OGL_SWITCH_RESULT:") + QString::fromLatin1(value);
}

TEST_P(SwitchPathTest, ReportsReturnsAndLeavesTheRequestAsTheTableSays)
{
    const PathCase& c = GetParam();
#ifdef _WIN32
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
        server.stall(kModuleRoute, 300, zipOf(kModule));
        break;
    case Route::NotFound:
        server.respondStatus(kModuleRoute, 404);
        break;
    case Route::Garbage:
        server.stall(kModuleRoute, 300, "not a zip archive");
        break;
    case Route::Trickle:
        server.trickle(kModuleRoute, QByteArray(3000000, 't'), 3000, 20);
        break;
    }
    if (c.route != Route::None)
        runner.setDownloadServer(server.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(kModule));
    if (c.withSwitcher) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_RECORDING_SWITCHER), runner.appDir() + QStringLiteral("/OpenglSwitcher.exe")));
    }
    for (const QString& file : c.appFiles)
        ASSERT_TRUE(runner.addAppFile(file, "module"));

    const OsaTest::ScenarioResult result = runner.run(QStringList{QStringLiteral("switch")} + c.args, 60000);

    ASSERT_TRUE(result.finished) << result.transcript().toStdString();
    EXPECT_TRUE(result.errors().isEmpty()) << result.transcript().toStdString();
    EXPECT_EQ(eventsOf(result), c.events) << result.transcript().toStdString();
    EXPECT_EQ(switchResultsOf(result), c.results);
    EXPECT_EQ(lastRequested(result), c.requestedAfter);
    if (c.dialogs >= 0) {
        EXPECT_EQ(result.dialogs().size(), c.dialogs);
    }
    EXPECT_EQ(result.ofType(QStringLiteral("appCheck")).size(), c.appChecks);
    EXPECT_EQ(server.requests().count(kModuleRoute), c.downloads);
    QStringList expectedArgs;
    for (const QString& arg : c.switcherArgs)
        expectedArgs.append(QString(arg).replace(QStringLiteral("<app>"), runner.appDir())
                                .replace(QStringLiteral("<cache>"), runner.cacheLocation() + QStringLiteral("/downloads")));
    // Joined, so that a difference prints as text.
    EXPECT_EQ(switcherRecord(runner).join(QLatin1Char('\n')).toStdString(), expectedArgs.join(QLatin1Char('\n')).toStdString());
}

const QStringList kParked{QStringLiteral("opengl32software.dll")};
const QStringList kInstalled{QStringLiteral("opengl32.dll")};
const QStringList kSoftware{QStringLiteral("--request"), QStringLiteral("software")};
// A folder in "/" form, then the platform's own separator before the file name, as the library
// builds both paths.
const QString kDownloadedModule = QStringLiteral("<cache>") + QDir::separator() + QStringLiteral("opengl32software_win64.dll");
const QString kBadDll = QStringLiteral("<app>") + QDir::separator() + QStringLiteral("opengl32.dll");

INSTANTIATE_TEST_SUITE_P(
    Paths, SwitchPathTest,
    ::testing::Values(
        PathCase{"CurrentEqualsRequested", {"--request", "system", "--confirmed", "0"}, {}, Route::None, {}, {false}, "None"},
        PathCase{"UserDeclinesTheRestart", kSoftware + QStringList{"--confirmed", "0", "--answer", "cancel"}, kParked,
                 Route::None, {event("SWITCH_DECLINED")}, {false}, "None", 1},
        PathCase{"NothingRequestedAfterOk", {"--request", "none", "--confirmed", "0", "--answer", "ok"}, kParked, Route::None,
                 {}, {false}, "None", 1},
        PathCase{"NothingRequestedAndCancel", {"--request", "none", "--confirmed", "0", "--answer", "cancel"}, {}, Route::None,
                 {event("SWITCH_DECLINED")}, {false}, "None", 1},
        PathCase{"NoInternetConnection", kSoftware + QStringList{"--answer", "ok"}, {}, Route::None, {event("NO_NETWORK")},
                 {false}, "None", 1},
        PathCase{"DownloadCancelled", kSoftware + QStringList{"--answer", "progress-cancel"}, {}, Route::Trickle,
                 {event("DOWNLOAD_DECLINED"), event("DOWNLOAD_FAILED")}, {false}, "None", 1, {}, 0, 1},
        PathCase{"DownloadFailedNothingInPlace", kSoftware, {}, Route::NotFound, {event("DOWNLOAD_FAILED")}, {false}, "None",
                 -1, {}, 0, 1},
        PathCase{"ArchiveUnusableNothingInPlace", kSoftware + QStringList{"--answer", "progress"}, {}, Route::Garbage,
                 {event("UNPACK_FAILED")}, {false}, "None", 1, {}, 0, 1},
        PathCase{"NoModuleAfterPreparation", {"--request", "7"}, {}, Route::None, {}, {false}, "None"},
        PathCase{"AppCheckRefuses", kSoftware + QStringList{"--app-check", "fail"}, kParked, Route::None,
                 {event("APP_CHECK_FAILED")}, {false}, "None", 0, {}, 1},
        PathCase{"LaunchSucceeds", kSoftware, kParked, Route::None, {kSucceeded}, {true}, "Software", 0, {"--switch"}, 1},
        PathCase{"LaunchFails", kSoftware, kParked, Route::None, {event("SWITCHER_NOT_FOUND")}, {false}, "None", 0, {}, 1, 0,
                 false},
        PathCase{"BadModuleDownloadFailsButOneIsInPlace", kSoftware + QStringList{"--reason", "3"}, kInstalled,
                 Route::NotFound, {event("DOWNLOAD_FAILED"), kSucceeded}, {true}, "Software", -1,
                 {"--switch", "--bad_dll", kBadDll}, 1, 1},
        PathCase{"BadModuleParkedFetchesAFreshOne", kSoftware + QStringList{"--reason", "3", "--answer", "progress"}, kParked,
                 Route::Module, {kSucceeded}, {true}, "Software", 1,
                 {"--downloaded_module", kDownloadedModule, "--switch", "--bad_dll", kBadDll}, 1, 1},
        PathCase{"SecondCallReusesTheDownloadedModule",
                 kSoftware + QStringList{"--calls", "2", "--app-check", "fail,pass", "--answer", "progress"}, {}, Route::Module,
                 {event("APP_CHECK_FAILED"), kSucceeded}, {false, true}, "Software", 1,
                 {"--downloaded_module", kDownloadedModule, "--switch"}, 2, 1},
        PathCase{"NullTracker", kSoftware + QStringList{"--null-tracker"}, kParked, Route::None, {}, {true}, "Software", 0,
                 {"--switch"}, 1},
        PathCase{"EmptyAppCheck", kSoftware + QStringList{"--app-check", "empty"}, kParked, Route::None, {kSucceeded}, {true},
                 "Software", 0, {"--switch"}, 0},
        PathCase{"ParkedModuleNeedsNoDownloadNorConnection", kSoftware + QStringList{"--no-parent"}, kParked, Route::None,
                 {kSucceeded}, {true}, "Software", 0, {"--switch"}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

QString current(const OsaTest::ScenarioResult& result)
{
    return result.first(QStringLiteral("current")).value(QStringLiteral("name")).toString();
}

QJsonObject files(const OsaTest::ScenarioResult& result)
{
    return result.first(QStringLiteral("files"));
}

// The whole way with the real switcher program and a real shared library as the module.
TEST(SwitchEndToEndTest, DownloadsVerifiesInstallsAndSwitchesBack)
{
    const QByteArray module = readAll(QStringLiteral(OSA_SWITCH_TEST_MODULE));
    ASSERT_FALSE(module.isEmpty());
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.stall(kModuleRoute, 300, zipOf(module));
    runner.setDownloadServer(server.baseUrl());
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TRUSTED_SHA256"), sha256(module));
    const QString program = runner.appDir() + QStringLiteral("/OpenglSwitcher.exe");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), program));

    const OsaTest::ScenarioResult toSoftware = runner.run({"switch", "--request", "software", "--answer", "progress"});
    ASSERT_TRUE(toSoftware.finished) << toSoftware.transcript().toStdString();
    EXPECT_EQ(eventsOf(toSoftware), QStringList{kSucceeded}) << toSoftware.transcript().toStdString();
    EXPECT_EQ(current(toSoftware), QStringLiteral("System"));
    EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32.dll")), module);
    EXPECT_TRUE(QDir(runner.cacheLocation() + QStringLiteral("/downloads"))
                    .entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the archive is deleted, and the module was the switcher program's to take";

    const OsaTest::ScenarioResult nextStart = runner.run({"switch", "--load-module", "--query"});
    EXPECT_TRUE(nextStart.first(QStringLiteral("loaded")).value(QStringLiteral("ok")).toBool()) << nextStart.transcript().toStdString();
    EXPECT_EQ(current(nextStart), QStringLiteral("Software"));

    const OsaTest::ScenarioResult toSystem = runner.run({"switch", "--load-module", "--request", "system"});
    EXPECT_EQ(eventsOf(toSystem), QStringList{kSucceeded}) << toSystem.transcript().toStdString();
    EXPECT_EQ(files(toSystem).value(QStringLiteral("installed")).toBool(), false);
    EXPECT_EQ(files(toSystem).value(QStringLiteral("downloaded")).toBool(), true);
    EXPECT_EQ(readAll(runner.appDir() + QStringLiteral("/opengl32software.dll")), module);

    const OsaTest::ScenarioResult afterBack = runner.run({"switch", "--query"});
    EXPECT_EQ(current(afterBack), QStringLiteral("System"));
    EXPECT_EQ(server.requests().count(kModuleRoute), 1);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
