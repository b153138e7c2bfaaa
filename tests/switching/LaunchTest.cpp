#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>

namespace {

// Expected "file" value of every log line; log() puts it into the objects that are compared whole.
const QString kSource = QStringLiteral("App/OpenglSwitcherAPI/Win/OpenglSwitchHelper");

// The working directory as the started program sees it: with the platform's own separators.
QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString launchHostName()
{
    return QFileInfo(QStringLiteral(OSA_LAUNCH_HOST)).fileName();
}

// What one run of the host produced. The defaults matter: if the host ends before its "launch"
// line, result stays false and modulePathAfter stays empty.
struct LaunchRun
{
    QList<QJsonObject> lines;
    QStringList events;
    QList<QJsonObject> logs;
    bool result = false;
    QString modulePathAfter;
    // No value means that no record file was found, which is how the tests tell that the program
    // did not run.
    std::optional<QStringList> record;  // cwd then arguments, when the stand-in ran
    QString transcript;
};

// A fresh application directory holding the launch host and, unless told otherwise, the recording
// stand-in under the switcher program's name.
class LaunchFixture : public ::testing::Test
{
protected:
    // QFile::copy takes the permissions along, so the copies stay executable. With withSwitcher
    // false the directory has no switcher program, and the test can leave it so or put another one
    // there.
    void prepare(const QString& appName = QStringLiteral("app"), bool withSwitcher = true)
    {
        appDir = QDir(root.path()).filePath(appName);
        QDir().mkpath(appDir);
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_LAUNCH_HOST), appDir + QLatin1Char('/') + launchHostName()));
        if (withSwitcher) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_RECORDING_SWITCHER), switcherPath()));
        }
    }

    // The name ends in .exe on Linux too.
    QString switcherPath() const { return appDir + QStringLiteral("/OpenglSwitcher.exe"); }
    QString appFile(const QString& name) const { return appDir + QLatin1Char('/') + name; }
    // A file of the application directory as the library names it on the command line: the
    // directory in "/" form, then the platform's own separator.
    QString appArgument(const QString& name) const { return appDir + QDir::separator() + name; }

    // Creates missing parent directories first, so callers can name a file in a folder such as
    // cache that does not exist yet.
    void addFile(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
#ifdef _WIN32
        // The loader takes an "opengl32.dll" beside the launch host before main: it must load.
        if (QFileInfo(path).fileName() == QLatin1String("opengl32.dll")) {
            ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_LOADABLE_OPENGL_MODULE), path));
            return;
        }
#endif
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("module");
    }

    LaunchRun run(const QStringList& args, const QProcessEnvironment& extra = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Entries in extra replace inherited ones of the same name, which is how a test puts its
        // own PATH in place.
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        OsaTest::addBuildRuntime(env);
        process.setProcessEnvironment(env);
        // Deliberately different from the application directory: a recorded cwd equal to appDir
        // then proves that the launch step set it, not that it was inherited.
        process.setWorkingDirectory(root.path());
        process.start(appDir + QLatin1Char('/') + launchHostName(), args);
        LaunchRun result;
        // A host that hangs is killed after 30 seconds, and whatever it printed until then is
        // still parsed and shown in the transcript.
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished();
        }
        const QByteArray out = process.readAllStandardOutput();
        result.transcript = QString::fromUtf8(out + "--- stderr\n" + process.readAllStandardError());
        for (const QByteArray& line : out.split('\n')) {
            // Text that is not a JSON object, including the empty piece after the last newline,
            // parses to an empty object and is skipped.
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.isEmpty())
                continue;
            result.lines.append(object);
            const QString type = object.value("type").toString();
            if (type == QLatin1String("event"))
                result.events.append(object.value("result").toString());
            else if (type == QLatin1String("log"))
                result.logs.append(object);
            else if (type == QLatin1String("launch")) {
                result.result = object.value("result").toBool();
                result.modulePathAfter = object.value("modulePath").toString();
            }
        }
        // The file is not removed before a run. After a second run in the same directory it may
        // stem from the first, so such a test must look for its evidence elsewhere.
        QFile record(appFile(QStringLiteral("switcher-record.txt")));
        if (record.open(QIODevice::ReadOnly)) {
            QStringList values;
            for (const QByteArray& line : record.readAll().split('\n')) {
                // Both prefixes are four characters long, so mid(4) strips either one.
                // "arg=--switch" becomes "--switch". Decoding as UTF-8 does not preserve other
                // bytes, which is why the test with the non-UTF-8 folder reads the file itself.
                if (line.startsWith("cwd=") || line.startsWith("arg="))
                    values.append(QString::fromUtf8(line.mid(4)));
            }
            result.record = values;
        }
        return result;
    }

    // Builds the complete object the host prints for a log message. The source position is part of
    // the comparison, so moving a logging statement in the library means adapting the expected
    // values here.
    static QJsonObject log(int line, const char* severity, const char* text)
    {
        return {{"type", "log"}, {"file", kSource}, {"line", line}, {"severity", severity}, {"text", text}};
    }

    QTemporaryDir root;
    QString appDir;
};

enum class Expect { NoLaunch, Launch };

// installed puts opengl32.dll and downloaded puts opengl32software.dll into the application
// directory. module creates a file in a separate cache folder and passes it with --module-path,
// and bad adds --bad-module. passesModule says whether that file must appear on the switcher's
// command line; it is read only for rows that launch.
struct DecisionRow
{
    const char* name;
    int requested;
    bool installed;
    bool downloaded;
    bool module;
    bool bad;
    Expect expect;
    bool passesModule;
};

// LaunchFixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LaunchDecisionTest : public LaunchFixture, public ::testing::WithParamInterface<DecisionRow>
{
};

TEST_P(LaunchDecisionTest, LaunchesWithTheCommandLineOfItsRow)
{
    const DecisionRow& row = GetParam();
    prepare();
    if (row.installed)
        addFile(appFile(QStringLiteral("opengl32.dll")));
    if (row.downloaded)
        addFile(appFile(QStringLiteral("opengl32software.dll")));
    const QString module = QDir(root.path()).filePath(QStringLiteral("cache/opengl32software_win64.dll"));
    QStringList args{QStringLiteral("--request"), QString::number(row.requested)};
    if (row.module) {
        addFile(module);
        args << QStringLiteral("--module-path") << module;
    }
    if (row.bad)
        args << QStringLiteral("--bad-module");

    const LaunchRun r = run(args);

    EXPECT_TRUE(r.result) << r.transcript.toStdString();
    // Success is reported in every row, because having nothing to do counts as a successful switch
    // too.
    EXPECT_EQ(r.events, QStringList{QStringLiteral("SWITCH_SUCCEEDED")}) << r.transcript.toStdString();
    if (row.expect == Expect::NoLaunch) {
        EXPECT_FALSE(r.record.has_value()) << "the switcher program must not run";
        EXPECT_TRUE(r.logs.isEmpty());
        EXPECT_EQ(r.modulePathAfter, row.module ? module : QString()) << "no launch leaves modulePath alone";
        return;
    }
    // Follows the order of the record: working directory first, then the arguments. For
    // SoftwareInstalledBadWithModule the list is the application directory, --downloaded_module,
    // the module, --switch, --bad_dll and the path of opengl32.dll.
    QStringList expected{native(appDir)};
    if (row.passesModule)
        expected << QStringLiteral("--downloaded_module") << module;
    expected << QStringLiteral("--switch");
    if (row.bad)
        expected << QStringLiteral("--bad_dll") << appArgument(QStringLiteral("opengl32.dll"));
    // Has to be fatal, since the next check dereferences the optional.
    ASSERT_TRUE(r.record.has_value()) << r.transcript.toStdString();
    EXPECT_EQ(*r.record, expected);
    EXPECT_EQ(r.logs, (QList<QJsonObject>{log(415, "INFO", "OpenGL implementation switcher application is successfully launched")}));
    EXPECT_TRUE(r.modulePathAfter.isEmpty()) << "the ended switcher program has taken the module over";
    // The host has exited by now, so this also covers the end of the switcher object, which
    // deletes a module only while it still holds the path.
    if (row.module) {
        EXPECT_TRUE(QFile::exists(module)) << "a module handed over is not deleted";
    }
}

// Numbers handed to --request, which the host casts to OpenglImplementation.
constexpr int kSoftware = 1;
constexpr int kSystem = 2;

// With software requested, a launch happens if the module is reported bad, or if opengl32.dll is
// absent and either a parked opengl32software.dll or a downloaded module is there. With system
// requested, the rows launch only when opengl32.dll is present and no parked file is, and the
// downloaded module is not passed. Requests 0 and 7 do not launch, the latter even with the bad
// flag set.
INSTANTIATE_TEST_SUITE_P(
    Rows, LaunchDecisionTest,
    ::testing::Values(
        DecisionRow{"SoftwareInstalled", kSoftware, true, false, false, false, Expect::NoLaunch, false},
        DecisionRow{"SoftwareInstalledWithEverything", kSoftware, true, true, true, false, Expect::NoLaunch, false},
        DecisionRow{"SoftwareInstalledBad", kSoftware, true, false, false, true, Expect::Launch, false},
        DecisionRow{"SoftwareInstalledBadWithModule", kSoftware, true, true, true, true, Expect::Launch, true},
        DecisionRow{"SoftwareParked", kSoftware, false, true, false, false, Expect::Launch, false},
        DecisionRow{"SoftwareParkedBad", kSoftware, false, true, false, true, Expect::Launch, false},
        DecisionRow{"SoftwareModule", kSoftware, false, false, true, false, Expect::Launch, true},
        DecisionRow{"SoftwareParkedModuleBad", kSoftware, false, true, true, true, Expect::Launch, true},
        DecisionRow{"SoftwareNothing", kSoftware, false, false, false, false, Expect::NoLaunch, false},
        DecisionRow{"SoftwareNothingBad", kSoftware, false, false, false, true, Expect::Launch, false},
        DecisionRow{"SystemInstalledModuleNotPassed", kSystem, true, false, true, false, Expect::Launch, false},
        DecisionRow{"SystemInstalledBad", kSystem, true, false, false, true, Expect::Launch, false},
        DecisionRow{"SystemBothPresent", kSystem, true, true, false, false, Expect::NoLaunch, false},
        DecisionRow{"SystemOnlyParked", kSystem, false, true, false, false, Expect::NoLaunch, false},
        DecisionRow{"NoneRequested", 0, false, true, true, false, Expect::NoLaunch, false},
        DecisionRow{"OutsideTheEnumeration", 7, false, true, true, true, Expect::NoLaunch, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchFixture, PathsWithSpacesArriveAsSingleArguments)
{
    // Both the directory and the module path contain spaces. The record has one entry per
    // argument, so a path split at a space would add entries and break the comparison.
    prepare(QStringLiteral("app dir with spaces"));
    const QString module = QDir(root.path()).filePath(QStringLiteral("down loads/opengl32software win64.dll"));
    addFile(module);
    addFile(appFile(QStringLiteral("opengl32.dll")));
    const LaunchRun r = run({"--request", "1", "--module-path", module, "--bad-module"});
    ASSERT_TRUE(r.record.has_value()) << r.transcript.toStdString();
    EXPECT_EQ(*r.record, (QStringList{native(appDir), "--downloaded_module", module, "--switch", "--bad_dll",
                                      appArgument(QStringLiteral("opengl32.dll"))}));
    EXPECT_TRUE(r.result);
}

// Linux names are bytes: the library finds the files of a folder whose name is not UTF-8, and the
// program, its working directory and "--bad_dll" name that folder byte for byte.
TEST_F(LaunchFixture, AFolderNameThatIsNotUtf8ReachesTheProgramUnchanged)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16: there are no bytes that Qt could lose";
#endif
    prepare();
    addFile(appFile(QStringLiteral("opengl32software.dll")));
    // The bytes 0xff and 0xfe occur in no valid UTF-8 text. The space after \xfe also ends the
    // escape, as b is a hex digit.
    const std::string name = "a \xff\xfe b";
    // The folder is set up under its ordinary name first. From here on the test still reaches it
    // through appDir, while the record is expected to show the name with the raw bytes.
    OsaTest::NativeFolderName folderName(appDir, name);
    ASSERT_TRUE(folderName.isValid());

    const LaunchRun r = run({"--request", "1", "--bad-module"});

    EXPECT_TRUE(r.result) << r.transcript.toStdString();
    EXPECT_EQ(r.events, QStringList{QStringLiteral("SWITCH_SUCCEEDED")}) << r.transcript.toStdString();
    QFile record(appFile(QStringLiteral("switcher-record.txt")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << r.transcript.toStdString();
    const std::string folder = QFile::encodeName(root.path()).toStdString() + "/" + name;
    // Compared as raw bytes, because a round trip through QString could replace the two invalid
    // ones. No opengl32.dll was created, yet --bad_dll still names its path.
    EXPECT_EQ(record.readAll().toStdString(),
              "cwd=" + folder + "\narg=--switch\narg=--bad_dll\narg=" + folder + "/opengl32.dll\n");
}

TEST_F(LaunchFixture, MissingProgramComesBeforeTheNoLaunchDecision)
{
    prepare(QStringLiteral("app"), false);
    // With nothing installed there is no system switch to make, yet the run fails, so the
    // program's presence is checked before that decision.
    const LaunchRun r = run({"--request", "2"});
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("SWITCHER_NOT_FOUND")});
    EXPECT_EQ(r.logs, (QList<QJsonObject>{log(360, "ERROR", "OpenGL implementation switcher application not found")}));
}

TEST_F(LaunchFixture, AStartThatFailsLogsTheErrorCodeAndKeepsNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "a program that may not be executed is a POSIX permission; Windows has no such bit";
#endif
    prepare();
    // Takes away the execute permission. The file still exists, so the run gets past the "not
    // found" check and fails at the start itself.
    QFile::setPermissions(switcherPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString module = QDir(root.path()).filePath(QStringLiteral("opengl32software_win64.dll"));
    addFile(module);
    const LaunchRun r = run({"--request", "1", "--module-path", module});
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("CANNOT_RUN_SWITCHER")});
    // 13 is EACCES on Linux, the error for executing a file without execute permission.
    EXPECT_EQ(r.logs, (QList<QJsonObject>{log(430, "INFO", "OpenGL implementation switcher application hasn't launched "
                                                           "successfully: 13")}))
        << r.transcript.toStdString();
    // The path is printed before the switcher object ends and the file is checked after the host
    // has exited, so a path that is still set and a file that is gone do not contradict each
    // other.
    EXPECT_EQ(r.modulePathAfter, module);
    EXPECT_FALSE(QFile::exists(module)) << "the switcher object's end deletes a module nobody took over";
}

// One environment variable tells the recording program how to end, and logText is the message the
// launch step must log for that end.
struct FailedRunCase
{
    const char* name;
    const char* variable;
    const char* value;
    const char* logText;
};

class FailedSwitcherTest : public LaunchFixture, public ::testing::WithParamInterface<FailedRunCase>
{
};

TEST_P(FailedSwitcherTest, IsReportedAsFailedAndTheModuleStaysInTheSwitchersCare)
{
#ifdef _WIN32
    if (QLatin1String(GetParam().variable) == QLatin1String("OSA_RECORDING_SIGNAL"))
        GTEST_SKIP() << "an end by a signal is POSIX; on Windows a killed program ends with its killer's code";
#endif
    prepare();
    const QString module = QDir(root.path()).filePath(QStringLiteral("cache/opengl32software_win64.dll"));
    addFile(module);
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(GetParam().variable), QString::fromLatin1(GetParam().value));
    const LaunchRun r = run({"--request", "1", "--module-path", module}, env);
    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("SWITCHER_FAILED")}) << r.transcript.toStdString();
    // The program writes its record before it ends badly, so the command line can be checked here
    // as well.
    ASSERT_TRUE(r.record.has_value());
    EXPECT_EQ(*r.record, (QStringList{native(appDir), "--downloaded_module", module, "--switch"}));
    // Two messages are expected in this order: the start itself succeeded, and only the wait for
    // the program's end revealed the failure.
    EXPECT_EQ(r.logs,
              (QList<QJsonObject>{log(415, "INFO", "OpenGL implementation switcher application is successfully launched"),
                                  log(426, "ERROR", GetParam().logText)}))
        << r.transcript.toStdString();
    EXPECT_EQ(r.modulePathAfter, module) << "the module was not taken over";
    EXPECT_FALSE(QFile::exists(module)) << "the switcher object's end deletes the module nobody took over";
}

// The value set in the environment comes back in the message: 7 as an exit code, 9 as the signal
// that ended the process.
INSTANTIATE_TEST_SUITE_P(
    Ends, FailedSwitcherTest,
    ::testing::Values(
        FailedRunCase{"ExitCode", "OSA_RECORDING_EXIT_CODE", "7",
                      "OpenGL implementation switcher application failed: exit code 7"},
        FailedRunCase{"Killed", "OSA_RECORDING_SIGNAL", "9",
                      "OpenGL implementation switcher application failed: ended by signal 9"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchFixture, AnUnwritableDirectoryLaunchesThroughTheElevationHelper)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the elevated start is ShellExecuteExW with \"runas\", covered by the platform suite";
#endif
    prepare();
    addFile(appFile(QStringLiteral("opengl32software.dll")));
    // A recording stand-in named pkexec, first on PATH, shows what the elevated launch ran.
    const QString helperDir = QDir(root.path()).filePath(QStringLiteral("elevation"));
    QDir().mkpath(helperDir);
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_RECORDING_SWITCHER), helperDir + QStringLiteral("/pkexec")));
    QProcessEnvironment env;
    // The helper folder goes in front so that its pkexec is found first; the rest of PATH is kept
    // for everything else.
    env.insert(QStringLiteral("PATH"), helperDir + QLatin1Char(':') + qEnvironmentVariable("PATH"));

    // The run without the override comes first, as a control: it must start the program directly
    // and leave no record beside pkexec.
    const LaunchRun writable = run({"--request", "1"}, env);
    EXPECT_FALSE(QFile::exists(helperDir + QStringLiteral("/switcher-record.txt"))) << "a writable directory needs no elevation";
    ASSERT_TRUE(writable.record.has_value());
    EXPECT_EQ(*writable.record, (QStringList{appDir, "--switch"}));

    // The option overrides the library's writability test, so the outcome does not depend on real
    // permissions, which would not hold back a process running as root.
    const LaunchRun elevated = run({"--request", "1", "--not-writable"}, env);
    EXPECT_TRUE(elevated.result) << elevated.transcript.toStdString();
    // The recording program writes beside itself, so the record of the elevated run is in the
    // helper folder and not in the application directory.
    QFile record(helperDir + QStringLiteral("/switcher-record.txt"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << elevated.transcript.toStdString();
    const QByteArray recorded = record.readAll();
    // Only this sequence is required: the program's path directly followed by --switch. Other
    // arguments to pkexec before it are accepted.
    EXPECT_TRUE(recorded.contains(("arg=" + switcherPath() + "\narg=--switch\n").toUtf8())) << recorded.constData();
}

// A real elevation helper starts the program elsewhere: pkexec changes to the target user's home
// first. The real switcher program must still switch the files of its own folder.
TEST_F(LaunchFixture, AnElevatedStartInAnotherFolderStillSwitches)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the elevated start is ShellExecuteExW with \"runas\", covered by the Wine suite";
#endif
    prepare(QStringLiteral("app"), false);
    // Here the actual switcher program is used instead of the recording one, so the files really
    // get switched and no record is expected.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), switcherPath()));
    addFile(appFile(QStringLiteral("opengl32software.dll")));
    const QString helperDir = QDir(root.path()).filePath(QStringLiteral("elevation"));
    const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
    QDir().mkpath(helperDir);
    QDir().mkpath(home);
    QFile helper(helperDir + QStringLiteral("/pkexec"));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    // The script changes to the home folder and then replaces itself with the program named by its
    // first argument, handing on the others unchanged. A failed cd exits with 127, so the switcher
    // never runs from an unintended folder.
    helper.write(QStringLiteral("#!/bin/sh\ncd '%1' || exit 127\nexec \"$@\"\n").arg(home).toUtf8());
    // Closing flushes the script, and Linux refuses to execute a file that is still open for
    // writing.
    helper.close();
    helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), helperDir + QLatin1Char(':') + qEnvironmentVariable("PATH"));

    const LaunchRun elevated = run({"--request", "1", "--not-writable"}, env);
    EXPECT_TRUE(elevated.result) << elevated.transcript.toStdString();
    EXPECT_EQ(elevated.events, QStringList{QStringLiteral("SWITCH_SUCCEEDED")}) << elevated.transcript.toStdString();
    // The two checks together show a rename within the application directory: the parked file has
    // become opengl32.dll and is no longer there under its old name.
    EXPECT_TRUE(QFile::exists(appFile(QStringLiteral("opengl32.dll"))));
    EXPECT_FALSE(QFile::exists(appFile(QStringLiteral("opengl32software.dll"))));
    EXPECT_TRUE(QDir(home).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty()) << "nothing is written where it started";
}

// The application folder's switcher program is a link to the real one in another folder: the
// program refuses to work there, and the library reports the switch as failed instead of as done
// while the application folder is unchanged.
TEST_F(LaunchFixture, ASwitcherReachedThroughALinkIsAFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "a link to a program needs a privilege on Windows; the Wine suite starts it through one";
#endif
    prepare(QStringLiteral("app"), false);
    const QString elsewhere = QDir(root.path()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_SWITCHER_PROGRAM), elsewhere + QStringLiteral("/OpenglSwitcher.exe")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/OpenglSwitcher.exe"), switcherPath()));
    addFile(appFile(QStringLiteral("opengl32software.dll")));
    addFile(elsewhere + QStringLiteral("/opengl32software.dll"));

    const LaunchRun r = run({"--request", "1"});

    EXPECT_FALSE(r.result) << r.transcript.toStdString();
    EXPECT_EQ(r.events, QStringList{QStringLiteral("SWITCHER_FAILED")}) << r.transcript.toStdString();
    EXPECT_EQ(r.logs,
              (QList<QJsonObject>{log(415, "INFO", "OpenGL implementation switcher application is successfully launched"),
                                  log(426, "ERROR", "OpenGL implementation switcher application failed: exit code 14")}))
        << r.transcript.toStdString();
    EXPECT_TRUE(QFile::exists(appFile(QStringLiteral("opengl32software.dll"))));
    EXPECT_FALSE(QFile::exists(appFile(QStringLiteral("opengl32.dll"))));
    EXPECT_TRUE(QFile::exists(elsewhere + QStringLiteral("/opengl32software.dll"))) << "nor is the other folder switched";
}

struct RefusedElevationCase
{
    const char* name;
    int exitCode;
};

class RefusedElevationTest : public LaunchFixture, public ::testing::WithParamInterface<RefusedElevationCase>
{
};

// The elevation helper ends with its own codes when the user is not authorized (127) or dismisses
// its prompt (126): the switcher program never started, which is "CANNOT_RUN_SWITCHER".
TEST_P(RefusedElevationTest, IsReportedAsCannotRunSwitcher)
{
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a refused prompt fails ShellExecuteExW itself (ERROR_CANCELLED)";
#endif
    prepare();
    addFile(appFile(QStringLiteral("opengl32software.dll")));
    const QString module = QDir(root.path()).filePath(QStringLiteral("cache/opengl32software_win64.dll"));
    addFile(module);
    const QString helperDir = QDir(root.path()).filePath(QStringLiteral("elevation"));
    QDir().mkpath(helperDir);
    QFile helper(helperDir + QStringLiteral("/pkexec"));
    ASSERT_TRUE(helper.open(QIODevice::WriteOnly));
    helper.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(GetParam().exitCode).toUtf8());
    helper.close();
    helper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), helperDir + QLatin1Char(':') + qEnvironmentVariable("PATH"));

    const LaunchRun r = run({"--request", "1", "--module-path", module, "--not-writable"}, env);

    EXPECT_FALSE(r.result);
    EXPECT_EQ(r.events, QStringList{QStringLiteral("CANNOT_RUN_SWITCHER")}) << r.transcript.toStdString();
    EXPECT_FALSE(r.record.has_value()) << "the switcher program did not run";
    EXPECT_EQ(r.logs,
              (QList<QJsonObject>{log(415, "INFO", "OpenGL implementation switcher application is successfully launched"),
                                  log(430, "INFO", QStringLiteral("OpenGL implementation switcher application hasn't launched "
                                                                  "successfully: %1").arg(GetParam().exitCode).toUtf8().constData())}))
        << r.transcript.toStdString();
    EXPECT_EQ(r.modulePathAfter, module) << "the module was not taken over";
}

INSTANTIATE_TEST_SUITE_P(Helper, RefusedElevationTest,
                         ::testing::Values(RefusedElevationCase{"NotAuthorized", 127}, RefusedElevationCase{"Dismissed", 126}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchFixture, AFailedWaitReportsSwitcherFailed)
{
#ifdef _WIN32
    GTEST_SKIP() << "a child reaped behind the waiter's back is a POSIX case";
#endif
    prepare();
    addFile(appFile(QStringLiteral("opengl32software.dll")));
    // With SIGCHLD ignored the child is reaped by the system and waitpid has nothing to wait for.
    const LaunchRun r = run({"--request", "1", "--ignore-sigchld"});
    EXPECT_FALSE(r.result);
    // The program may well have finished its work, but its exit status is lost, so the launch step
    // cannot confirm success and reports failure.
    EXPECT_EQ(r.events, QStringList{QStringLiteral("SWITCHER_FAILED")});
    EXPECT_EQ(r.logs,
              (QList<QJsonObject>{log(415, "INFO", "OpenGL implementation switcher application is successfully launched"),
                                  log(422, "ERROR", "Waiting for the calling application to terminate timed out (or "
                                                    "failed). Something must have gone terribly wrong.")}))
        << r.transcript.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // Lives until all tests have run, since they use Qt's process and file classes.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
