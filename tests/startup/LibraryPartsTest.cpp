#include "StartupExpectations.h"

#include <LocalHttpServer.h>
#include <ScenarioRunner.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <initializer_list>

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
    for (const char* fetchOnly : {"OpenglSwitcherAPIListFetch", "OpenglSwitcherAPISwitching", "Network", "quazip",
                                  "libcrypto", "ZephraHostKit", "ZQtDownloadManager"}) {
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
#ifdef _WIN32
    // Windows' Qt Network is linked to OpenSSL for HTTPS, so the list fetch loads libcrypto there;
    // the digest code does not use it on Windows.
    const std::initializer_list<const char*> switchOnlyObjects{"OpenglSwitcherAPISwitching", "quazip", "ZQtDownloadManager"};
#else
    const std::initializer_list<const char*> switchOnlyObjects{"OpenglSwitcherAPISwitching", "quazip", "libcrypto",
                                                               "ZQtDownloadManager"};
#endif
    for (const char* switchOnly : switchOnlyObjects) {
        const QStringList loaded = loadedObjects(strict, QString::fromLatin1(switchOnly));
        EXPECT_TRUE(loaded.isEmpty()) << loaded.join(QLatin1Char(' ')).toStdString();
    }
}

#ifndef _WIN32
// The library copied alone to a folder of the runner's that the loader searches first, so that
// nothing but what a test lays there stands beside it.
QString lonelyLibrary(OsaTest::ScenarioRunner& runner)
{
    const QString lonely = runner.rootDir() + QStringLiteral("/lonely");
    if (!QDir().mkpath(lonely)
        || !QFile::copy(QStringLiteral(OSA_LIBRARY_FILE), lonely + QStringLiteral("/" OSA_LIBRARY_SONAME)))
        return {};
    runner.setEnv(QStringLiteral("LD_LIBRARY_PATH"), lonely);
    return lonely;
}

struct RefusedPart
{
    const char* name;
    const char* standIn;  // the file laid beside the library as its list fetch part; none when null
    const char* reason;   // what the record says of it, after the part's path
};

class LibraryPartRefused : public LibraryParts, public ::testing::WithParamInterface<RefusedPart>
{
};

// A strict check whose list fetch part is missing or unusable still starts: the fetch sends
// nothing and fails with the part's path and what is wrong with it, and the check goes on without
// a list, as after any failed fetch.
TEST_P(LibraryPartRefused, TheListFetchFailsAndSaysWhy)
{
    // With the list, the check would fail the device.
    server.serve(ListPath, "Zephra FakeGPU\n");
    const QString lonely = lonelyLibrary(runner);
    ASSERT_FALSE(lonely.isEmpty());
    const QString part = lonely + QStringLiteral("/" OSA_LIST_FETCH_PART_NAME);
    if (GetParam().standIn) {
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(GetParam().standIn), part));
    }

    const OsaTest::ScenarioResult check = runner.run(checkArgs(1, QStringLiteral("level:4"), {}));
    ASSERT_TRUE(ranCleanly(check));
    EXPECT_EQ(check.status(), QStringLiteral("Ok"));
    EXPECT_EQ(server.requests(), QStringList());
    const QStringList fetchFailures = fetchFailureRecords(check);
    ASSERT_EQ(fetchFailures.size(), 1) << check.transcript().toStdString();
    EXPECT_TRUE(fetchFailures.first().startsWith(
        QStringLiteral("Problem device list download failed: the library's list fetch part could not be loaded: ")
        + part + QString::fromLatin1(GetParam().reason)))
        << fetchFailures.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryPartRefused,
                         ::testing::Values(RefusedPart{"Missing", nullptr, ": cannot open shared object file"},
                                           RefusedPart{"OfAnotherBuild", OSA_PART_OF_ANOTHER_BUILD,
                                                       " belongs to another build of the library"},
                                           RefusedPart{"WithoutItsEntryPoint", OSA_PART_WITHOUT_ENTRY,
                                                       " has no entry point"}),
                         [](const ::testing::TestParamInfo<RefusedPart>& info) { return std::string(info.param.name); });

// Without its switching part a switch fails as one that cannot run, says why in an ERROR record,
// and withdraws the request, as every failed switch does.
TEST_F(LibraryParts, WithoutItsSwitchingPartASwitchFailsAndSaysWhy)
{
    const QString lonely = lonelyLibrary(runner);
    ASSERT_FALSE(lonely.isEmpty());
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
    EXPECT_TRUE(errors.first().contains(lonely + QStringLiteral("/libOpenglSwitcherAPISwitching.so."))) << errors.first().toStdString();
}
#endif

} // namespace
