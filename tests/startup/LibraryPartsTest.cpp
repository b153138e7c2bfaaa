#include "StartupExpectations.h"

#include <LocalHttpServer.h>
#include <ScenarioRunner.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace StartupTest;

namespace {

const QString ListPath = QStringLiteral("/dl/support/DevicesList");

// The loaded shared objects whose file names contain part (in any case).
QStringList loadedObjects(const OsaTest::ScenarioResult& result, const QString& part)
{
    QStringList found;
    const QJsonArray names = result.first(QStringLiteral("loaded-objects")).value(QStringLiteral("names")).toArray();
    for (const QJsonValue& name : names) {
        if (name.toString().contains(part, Qt::CaseInsensitive))
            found << name.toString();
    }
    return found;
}

// A host with a list server on 127.0.0.1.
class LibraryParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.isValid());
        ASSERT_TRUE(server.start());
        runner.setDownloadServer(server.baseUrl());
    }

    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
};

// What a start loads for fetching and switching only, it loads when it fetches: a tolerant start
// none of it, a strict one the list fetch part with the network stack, and still nothing that only
// a switch needs.
TEST_F(LibraryParts, OnlyAStrictCheckLoadsWhatFetchingNeeds)
{
    server.serve(ListPath, "Other Vendor GPU\n");
    const auto run = [this](int strategy) {
        QStringList args = checkArgs(strategy, QStringLiteral("level:4"), {});
        args << QStringLiteral("--report-loaded");
        return runner.run(args);
    };

    const OsaTest::ScenarioResult tolerant = run(0);
    ASSERT_TRUE(ranCleanly(tolerant));
    EXPECT_EQ(tolerant.status(), QStringLiteral("Ok"));
    ASSERT_FALSE(loadedObjects(tolerant, QStringLiteral("OpenglSwitcherAPI")).isEmpty()) << tolerant.transcript().toStdString();
    for (const char* fetchOnly : {"OpenglSwitcherAPIListFetch", "OpenglSwitcherAPISwitching", "Network", "quazip", "libcrypto"}) {
        const QStringList loaded = loadedObjects(tolerant, QString::fromLatin1(fetchOnly));
        EXPECT_TRUE(loaded.isEmpty()) << loaded.join(QLatin1Char(' ')).toStdString();
    }

    const OsaTest::ScenarioResult strict = run(1);
    ASSERT_TRUE(ranCleanly(strict));
    EXPECT_EQ(strict.status(), QStringLiteral("Ok"));
    EXPECT_EQ(server.requests(), QStringList{ListPath});
    EXPECT_EQ(fetchFailureRecords(strict), QStringList());
    for (const char* fetching : {"OpenglSwitcherAPIListFetch", "Network"}) {
        EXPECT_FALSE(loadedObjects(strict, QString::fromLatin1(fetching)).isEmpty()) << fetching;
    }
    for (const char* switchOnly : {"OpenglSwitcherAPISwitching", "quazip", "libcrypto"}) {
        const QStringList loaded = loadedObjects(strict, QString::fromLatin1(switchOnly));
        EXPECT_TRUE(loaded.isEmpty()) << loaded.join(QLatin1Char(' ')).toStdString();
    }
}

#ifndef _WIN32
// An installation that lacks the library's parts still starts: the list fetch and the switch each
// fail, say why, and leave everything else as a failed fetch or switch does. The library is copied
// alone to a folder that the loader searches first.
TEST_F(LibraryParts, WithoutThemTheListFetchAndTheSwitchFailAndSayWhy)
{
    // With the list, the check would fail the device.
    server.serve(ListPath, "Zephra FakeGPU\n");
    const QString lonely = runner.rootDir() + QStringLiteral("/lonely");
    ASSERT_TRUE(QDir().mkpath(lonely));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_LIBRARY_FILE), lonely + QStringLiteral("/" OSA_LIBRARY_SONAME)));
    runner.setEnv(QStringLiteral("LD_LIBRARY_PATH"), lonely);

    const OsaTest::ScenarioResult check = runner.run(checkArgs(1, QStringLiteral("level:4"), {}));
    ASSERT_TRUE(ranCleanly(check));
    EXPECT_EQ(check.status(), QStringLiteral("Ok"));
    EXPECT_EQ(server.requests(), QStringList());
    const QStringList fetchFailures = fetchFailureRecords(check);
    ASSERT_EQ(fetchFailures.size(), 1) << check.transcript().toStdString();
    EXPECT_TRUE(fetchFailures.first().startsWith(
        QStringLiteral("Problem device list download failed: the library's list fetch part could not be loaded: ")))
        << fetchFailures.first().toStdString();
    EXPECT_TRUE(fetchFailures.first().contains(lonely + QStringLiteral("/libOpenglSwitcherAPIListFetch.so")))
        << fetchFailures.first().toStdString();

    const OsaTest::ScenarioResult attempt = runner.run({QStringLiteral("switch"), QStringLiteral("--request"),
                                                        QStringLiteral("software"), QStringLiteral("--confirmed"),
                                                        QStringLiteral("1")});
    ASSERT_TRUE(attempt.finished) << attempt.transcript().toStdString();
    EXPECT_TRUE(attempt.errors().isEmpty()) << attempt.transcript().toStdString();
    const QList<QJsonObject> switches = attempt.ofType(QStringLiteral("switch"));
    ASSERT_EQ(switches.size(), 1) << attempt.transcript().toStdString();
    EXPECT_FALSE(switches.first().value(QStringLiteral("result")).toBool());
    EXPECT_EQ(attempt.requested(), QStringLiteral("None"));
    const QList<QJsonObject> events = attempt.ofType(QStringLiteral("event"));
    ASSERT_EQ(events.size(), 1) << attempt.transcript().toStdString();
    EXPECT_EQ(events.first().value(QStringLiteral("name")).toString(), QStringLiteral("OGL_SWITCH_RESULT"));
    EXPECT_EQ(events.first().value(QStringLiteral("parameters")).toObject().value(QStringLiteral("RESULT")).toString(),
              QStringLiteral("CANNOT_RUN_SWITCHER"));
    QStringList errors;
    for (const QJsonObject& log : attempt.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String("ERROR"))
            errors << log.value(QStringLiteral("text")).toString();
    }
    ASSERT_EQ(errors.size(), 1) << attempt.transcript().toStdString();
    EXPECT_TRUE(errors.first().startsWith(QStringLiteral("Cannot switch the OpenGL implementation: "))) << errors.first().toStdString();
    EXPECT_TRUE(errors.first().contains(lonely + QStringLiteral("/libOpenglSwitcherAPISwitching.so"))) << errors.first().toStdString();
}
#endif

} // namespace
