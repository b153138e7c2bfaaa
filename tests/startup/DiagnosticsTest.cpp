/*
 * Runs a host start with a real OpenGL probe and checks the support report it gives after its
 * check, as JSON and as plain text. A test first sets the scene through the runner (a planted
 * file, a faulty GL, a list server), then runs one or more starts and picks values out of the
 * result's "diagnostics" record. The runs of one test share the runner's data folder, so a later
 * start meets the record and the cached list an earlier one left. The order of the runs is
 * therefore part of what is tested.
 */
#include "RealProbeSuite.h"
#include "StartupExpectations.h"

#include <LocalHttpServer.h>
#include <ScenarioRunner.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace StartupTest;

namespace {

// The support report of a host that calls it after the check, with the real probe under a private Xvfb.
class Diagnostics : public RealProbeSuite<>
{
protected:
    void SetUp() override
    {
        // This override hides the base class's SetUp, so it has to be called by name, and first,
        // as the next line already uses the runner.
        RealProbeSuite::SetUp();
        ASSERT_TRUE(runner.addProbeProgram());
    }

    // Strategy 0 is the tolerant check, which fetches no list; 1 is the strict one, which does.
    // The answers are the replies to the dialogs the start is expected to show, so an empty list
    // goes with a start that should show none.
    static QStringList args(int strategy, const QStringList& answers)
    {
        return realCheckArgs(strategy, answers, QStringLiteral("--diagnostics"));
    }

    // An absent report comes back as an empty object, not as an error. Its values then read as 0,
    // false or an empty string, which is why checks that expect 0 pass -1 as the default.
    static QJsonObject report(const OsaTest::ScenarioResult& result)
    {
        return result.first(QStringLiteral("diagnostics")).value(QStringLiteral("report")).toObject();
    }

    static QJsonObject section(const OsaTest::ScenarioResult& result, const char* name)
    {
        return report(result).value(QLatin1String(name)).toObject();
    }

    // Looks the file up by name among the report's entries. A name without an entry fails the test
    // instead of just giving false; otherwise EXPECT_FALSE(present(...)) would also pass for a
    // file the report had dropped.
    static bool present(const OsaTest::ScenarioResult& result, const QString& name)
    {
        for (const QJsonValue& file : section(result, "implementation").value(QStringLiteral("files")).toArray()) {
            if (file.toObject().value(QStringLiteral("name")).toString() == name)
                return file.toObject().value(QStringLiteral("present")).toBool();
        }
        ADD_FAILURE() << "no file entry " << name.toStdString();
        return false;
    }

    QString recordPath() const { return runner.dataLocation() + QStringLiteral("/OpenglCheck.json"); }
};

TEST_F(Diagnostics, HealthyStartReportsTheInProcessProbeAndLeavesNoFileBehind)
{
    // The content does not matter here: the file only has to exist for its entry to say present.
    ASSERT_TRUE(runner.addAppFile(QStringLiteral("opengl32software.dll"), "parked"));
    const auto result = runner.run(args(0, {}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));

    const QJsonObject probe = section(result, "probe");
    EXPECT_EQ(probe.value(QStringLiteral("mode")).toString(), QStringLiteral("in-process"));
    EXPECT_GT(probe.value(QStringLiteral("milliseconds")).toDouble(), 0.0);
    EXPECT_EQ(probe.value(QStringLiteral("level")).toInt(), 4);
    EXPECT_TRUE(probe.value(QStringLiteral("version")).toString().contains(QLatin1String("Mesa")));
    EXPECT_FALSE(probe.value(QStringLiteral("vendor")).toString().isEmpty());
    EXPECT_TRUE(probe.value(QStringLiteral("renderer")).toString().contains(QLatin1String("llvmpipe")));
    EXPECT_EQ(section(result, "implementation").value(QStringLiteral("current")).toString(), QStringLiteral("System"));
    EXPECT_EQ(section(result, "implementation").value(QStringLiteral("requested")).toString(), QStringLiteral("None"));
    EXPECT_FALSE(present(result, QStringLiteral("opengl32.dll")));
    EXPECT_TRUE(present(result, QStringLiteral("opengl32software.dll")));
    EXPECT_FALSE(present(result, QStringLiteral("downloaded module")));
    // The count is read after the check wrote it.
    EXPECT_EQ(report(result).value(QStringLiteral("failureCount")).toInt(-1), 0);
    // isNull() is true for a JSON null but not for a missing key, so this also demands that the
    // field is in the report.
    EXPECT_TRUE(section(result, "record").value(QStringLiteral("lastFailureReason")).isNull());
    // A tolerant start asks for no list, so there is no source to name.
    EXPECT_EQ(section(result, "devicesList").value(QStringLiteral("source")).toString(), QStringLiteral("none"));
    EXPECT_EQ(section(result, "library").value(QStringLiteral("qt")).toString(), QString::fromLatin1(qVersion()));
    EXPECT_FALSE(section(result, "library").value(QStringLiteral("version")).toString().isEmpty());

    // A healthy start pays for the marker only: written, removed, and no record.
    EXPECT_FALSE(QFileInfo::exists(runner.probeMarkerPath()));
    EXPECT_FALSE(QFileInfo::exists(recordPath()));

    // The plain form joins section and field with dots and writes a null as "-". The newlines
    // around a searched text pin it to a whole line; the file's line is matched only up to its
    // parenthesis, as the details after it are left open.
    const QString text = result.first(QStringLiteral("diagnostics")).value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(QLatin1String("\nprobe.mode: in-process\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\nimplementation.files.opengl32software.dll: present ("))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("\nrecord.lastFailureReason: -\n"))) << text.toStdString();
}

// Three starts in a row: one that crashes, one that survives the same crash in a child process,
// and one with a working driver.
TEST_F(Diagnostics, TheFailureAndTheChildProbeOutliveTheStartThatMetThem)
{
    runner.useFaultyGl(QStringLiteral("crash"));
    // The probe runs inside the host here, so its crash ends the host too and there is no report
    // to read. What this start leaves behind makes the next one probe in a child process.
    ASSERT_TRUE(runner.run(args(0, {})).crashed);

    const auto failed = runner.run(args(0, {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(failed));
    EXPECT_EQ(section(failed, "probe").value(QStringLiteral("mode")).toString(), QStringLiteral("child"));
    EXPECT_TRUE(section(failed, "probe").value(QStringLiteral("failure")).toString().startsWith(
        QLatin1String("the OpenGL probe process crashed: signal ")));
    // Two starts have gone wrong by now, yet the expected count is 1.
    EXPECT_EQ(report(failed).value(QStringLiteral("failureCount")).toInt(-1), 1);
    // The record wraps the probe's own message in a longer one, so the start of the text and the
    // probe's part are checked separately; what lies between and after them may vary.
    const QString reason = section(failed, "record").value(QStringLiteral("lastFailureReason")).toString();
    EXPECT_TRUE(reason.startsWith(QLatin1String("std::exception has been thrown in OglManager::GetOglVersion(). Diag info = ")));
    EXPECT_TRUE(reason.contains(QLatin1String("the OpenGL probe process crashed: signal "))) << reason.toStdString();

    // The driver behaves again: the probe program still runs, the reason of the failure stays.
    runner.unsetEnv(QStringLiteral("LD_PRELOAD"));
    const auto passed = runner.run(args(0, {}));
    ASSERT_TRUE(ranCleanly(passed));
    EXPECT_EQ(passed.status(), QStringLiteral("Ok"));
    EXPECT_EQ(section(passed, "probe").value(QStringLiteral("mode")).toString(), QStringLiteral("child"));
    EXPECT_EQ(section(passed, "probe").value(QStringLiteral("level")).toInt(), 4);
    // A passed check sets the count back to 0 but keeps the reason, so support can still see what
    // went wrong earlier.
    EXPECT_EQ(report(passed).value(QStringLiteral("failureCount")).toInt(-1), 0);
    const QJsonObject record = section(passed, "record");
    EXPECT_EQ(record.value(QStringLiteral("lastFailureReason")).toString(), reason);
    EXPECT_EQ(record.value(QStringLiteral("probeMode")).toString(), QStringLiteral("child"));
    EXPECT_GT(record.value(QStringLiteral("probeMilliseconds")).toDouble(), 0.0);
}

TEST_F(Diagnostics, DevicesListFromTheServerThenFromTheCacheWithTheMatchedEntry)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.serve(QStringLiteral("/dl/support/DevicesList"), "SomethingElse\nllvmpipe\n");
    runner.setDownloadServer(server.baseUrl());
    const auto online = runner.run(args(1, {QStringLiteral("cancel")}));
    ASSERT_TRUE(ranCleanly(online));
    EXPECT_EQ(section(online, "devicesList").value(QStringLiteral("source")).toString(), QStringLiteral("server"));
    EXPECT_EQ(section(online, "devicesList").value(QStringLiteral("matched")).toString(), QStringLiteral("line 2: \"llvmpipe\""));
    EXPECT_EQ(section(online, "devicesList").value(QStringLiteral("entries")).toInt(), 2);
    // A listed device is not a probe failure, so no reason is recorded. toString() gives the same
    // empty string for a null and for a missing field.
    EXPECT_EQ(section(online, "record").value(QStringLiteral("lastFailureReason")).toString(), QString());

    // The test's server does not listen on this port, so the fetch fails and the list cached by
    // the first run decides.
    runner.setDownloadServer(QStringLiteral("http://127.0.0.1:9"));
    const auto offline = runner.run(args(1, {QStringLiteral("cancel")}));
    ASSERT_TRUE(ranCleanly(offline));
    const QJsonObject list = section(offline, "devicesList");
    EXPECT_EQ(list.value(QStringLiteral("source")).toString(), QStringLiteral("cache"));
    EXPECT_EQ(list.value(QStringLiteral("matched")).toString(), QStringLiteral("line 2: \"llvmpipe\""));
    // The default of -1 makes a missing age fail, while an age of 0, a list cached within the same
    // second, passes.
    EXPECT_GE(list.value(QStringLiteral("ageSeconds")).toInt(-1), 0);
}

// The report says what this run's check did, not what the cache file's time suggests: a list that
// changed on disk after the host started (another instance took it from the server meanwhile, or
// the clock was set back) but that this run only read from the cache is from the cache.
TEST_F(Diagnostics, DevicesListRewrittenDuringTheRunButReadFromTheCacheIsFromTheCache)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.serve(QStringLiteral("/dl/support/DevicesList"), "SomethingElse\nllvmpipe\n");
    runner.setDownloadServer(server.baseUrl());
    ASSERT_TRUE(ranCleanly(runner.run(args(1, {QStringLiteral("cancel")}))));

    // Later than any moment of the next run, as the other instance's write would be.
    QFile cached(runner.dataLocation() + QStringLiteral("/DevicesList"));
    // ReadWrite keeps the content, where WriteOnly would empty the file and leave no list to
    // match. The file has to be open for setFileTime to work.
    ASSERT_TRUE(cached.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cached.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
    cached.close();

    runner.setDownloadServer(QStringLiteral("http://127.0.0.1:9"));
    const auto offline = runner.run(args(1, {QStringLiteral("cancel")}));
    ASSERT_TRUE(ranCleanly(offline));
    const QJsonObject list = section(offline, "devicesList");
    EXPECT_EQ(list.value(QStringLiteral("source")).toString(), QStringLiteral("cache"));
    EXPECT_EQ(list.value(QStringLiteral("matched")).toString(), QStringLiteral("line 2: \"llvmpipe\""));
}

// The plain form is one line a field whatever the values hold: a planted record's newline, escape
// sequence and NUL are written as escapes, as the JSON form writes them.
TEST_F(Diagnostics, PlainFormEscapesControlCharacters)
{
    // No start has run yet in this test, so the data folder may not exist.
    ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
    QFile planted(runner.dataLocation() + QStringLiteral("/OpenglCheck.json"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    // Unescaped, the newline would put "probe.mode: in-process" on a line of its own, looking just
    // like a real field.
    const QString reason = QStringLiteral("real reason\nprobe.mode: in-process\x1b[2J") + QChar(0) + QStringLiteral("tail");
    planted.write(QJsonDocument(QJsonObject{{QStringLiteral("lastFailureReason"), reason},
                                            {QStringLiteral("lastFailureAt"), QStringLiteral("2026-12-01T10:00:00.000Z")}})
                      .toJson());
    planted.close();

    const auto result = runner.run(args(0, {}));
    ASSERT_TRUE(ranCleanly(result));
    // The JSON form must give back the very string that was planted; only the plain form shows the
    // escapes.
    EXPECT_EQ(section(result, "record").value(QStringLiteral("lastFailureReason")).toString(), reason);
    const QString text = result.first(QStringLiteral("diagnostics")).value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("record.lastFailureReason: real reason\\nprobe.mode: in-process\\u001b[2J\\u0000tail\n")))
        << text.toStdString();
    // The real mode is in-process as well, so its value could not reveal a forged line; the number
    // of such lines does. The escaped text has a backslash and an n before "probe.mode", not a
    // newline, and is not counted.
    EXPECT_EQ(text.count(QStringLiteral("\nprobe.mode: ")), 1) << "a line was injected";
    EXPECT_FALSE(text.contains(QChar(0x1b)));
}

// A 304 vouches for the cached list: the report names the server, though the cache file is not written.
TEST_F(Diagnostics, DevicesListVouchedForByANotModifiedAnswerIsFromTheServer)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    // Only an ETag is served, with no Last-Modified; the second start sends it back and gets the
    // 304.
    server.serveWithValidators(QStringLiteral("/dl/support/DevicesList"), "SomethingElse\nllvmpipe\n", "\"5-17\"", {});
    runner.setDownloadServer(server.baseUrl());
    ASSERT_TRUE(ranCleanly(runner.run(args(1, {QStringLiteral("cancel")}))));
    const auto vouched = runner.run(args(1, {QStringLiteral("cancel")}));
    ASSERT_TRUE(ranCleanly(vouched));
    // Asserted before the report is read: had the second answer been a 200, the source would be
    // "server" anyway and the test would prove nothing about a 304.
    ASSERT_EQ(server.statuses(), (QList<int>{200, 304}));
    const QJsonObject list = section(vouched, "devicesList");
    EXPECT_EQ(list.value(QStringLiteral("source")).toString(), QStringLiteral("server"));
    EXPECT_EQ(list.value(QStringLiteral("matched")).toString(), QStringLiteral("line 2: \"llvmpipe\""));
}

} // namespace
