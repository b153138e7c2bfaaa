#include "StartupExpectations.h"

#include <LocalHttpServer.h>
#include <ScenarioRunner.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <optional>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

using namespace StartupTest;

namespace {

const QString ListPath = QStringLiteral("/dl/support/DevicesList");
const QByteArray ListedList = "Other Vendor GPU\nZephra FakeGPU\n";  // lists the renderer
const QByteArray OtherList = "Other Vendor GPU\nAnother Vendor GPU\n";
// Of the listed list's size, so that only the cache's time stamp tells the two files apart.
const QByteArray RewrittenList = "Other Vendor GPU\nZephra FakeCPU\n";
const QByteArray FirstEtag = "\"6769a1c1-21\"";
const QByteArray FirstDate = "Sat, 26 Dec 2026 10:00:00 GMT";
const QByteArray SecondEtag = "\"676a0b2e-24\"";
const QByteArray SecondDate = "Sun, 27 Dec 2026 09:30:00 GMT";

// The validators as the file beside the cache keeps them; nullopt for no file.
struct Kept
{
    QByteArray etag;
    QByteArray lastModified;
};

std::optional<Kept> keptValidators(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Kept kept;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("etag: "))
            kept.etag = line.mid(6);
        else if (line.startsWith("last-modified: "))
            kept.lastModified = line.mid(15);
    }
    return kept;
}

// The files of one start's data folder, read before and after the start under test.
struct Files
{
    QString cachePath;
    QString validatorsPath;

    QByteArray read(const QString& path) const
    {
        QFile file(path);
        return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QDateTime modified(const QString& path) const { return QFileInfo(path).lastModified(); }
};

// What is done between a first start that filled the cache and its validators and the start under test.
enum class Between
{
    Nothing,
    RemoveCache,
    RemoveValidators,
    RewriteCache,       // the cache's bytes changed by someone else, the validators left as they were
    GarbleValidators,
    ValidatorsFifo,     // a FIFO where the validators were
    CacheLinkElsewhere, // the cache a link to a file outside the data folder
};

struct ServedAs
{
    QByteArray body;
    QByteArray etag;
    QByteArray lastModified;
};

struct ConditionalCase
{
    const char* name;
    ServedAs first;  // what filled the cache at the first start
    Between between;
    // What the start under test gets; a 304 to any request when notModifiedAlways.
    ServedAs second;
    bool notModifiedAlways;

    QByteArray sentIfNoneMatch;      // null: the request had no If-None-Match
    QByteArray sentIfModifiedSince;  // null: none
    int answered;                    // the status the server gave the start under test
    bool listed;
    bool downloaded;
    QByteArray cacheAfter;
    bool cacheRewritten;
    std::optional<Kept> validatorsAfter;
    bool validatorsRewritten = false;
    QString fetchFailure;            // the end of the WARNING that says why there is no list; empty: none
};

std::ostream& operator<<(std::ostream& out, const ConditionalCase& c)
{
    return out << c.name;
}

std::vector<ConditionalCase> conditionalCases()
{
    const ServedAs first{ListedList, FirstEtag, FirstDate};
    const ServedAs unchanged = first;
    const ServedAs changed{OtherList, SecondEtag, SecondDate};
    const QByteArray none;
    std::vector<ConditionalCase> cases{
        // The server vouches for the cached bytes: as if it had sent them again, nothing written.
        {"UnchangedListIsNotModified", first, Between::Nothing, unchanged, false, FirstEtag, FirstDate, 304, true, true,
         ListedList, false, Kept{FirstEtag, FirstDate}},
        {"ChangedListReplacesCacheAndValidators", first, Between::Nothing, changed, false, FirstEtag, FirstDate, 200,
         false, true, OtherList, true, Kept{SecondEtag, SecondDate}, true},
        // A server that stops sending validators leaves none behind with its list.
        {"ChangedListWithoutValidatorsLeavesNone", first, Between::Nothing, ServedAs{OtherList, {}, {}}, false,
         FirstEtag, FirstDate, 200, false, true, OtherList, true, std::nullopt},
        {"EtagAlone", ServedAs{ListedList, FirstEtag, {}}, Between::Nothing, ServedAs{ListedList, FirstEtag, {}}, false,
         FirstEtag, none, 304, true, true, ListedList, false, Kept{FirstEtag, {}}},
        {"LastModifiedAlone", ServedAs{ListedList, {}, FirstDate}, Between::Nothing, ServedAs{ListedList, {}, FirstDate},
         false, none, FirstDate, 304, true, true, ListedList, false, Kept{{}, FirstDate}},
        {"NoValidatorsFromTheServer", ServedAs{ListedList, {}, {}}, Between::Nothing, unchanged, false, none, none, 200,
         true, true, ListedList, false, Kept{FirstEtag, FirstDate}, true},
        {"ValidatorsWithoutCacheSendPlainRequest", first, Between::RemoveCache, unchanged, false, none, none, 200, true,
         true, ListedList, true, Kept{FirstEtag, FirstDate}, true},
        // The same bytes again: the cache stays, the validators come back beside it.
        {"CacheWithoutValidatorsSendsPlainRequest", first, Between::RemoveValidators, unchanged, false, none, none, 200,
         true, true, ListedList, false, Kept{FirstEtag, FirstDate}, true},
        {"ValidatorsOfAnotherCacheSendPlainRequest", first, Between::RewriteCache, unchanged, false, none, none, 200, true,
         true, ListedList, true, Kept{FirstEtag, FirstDate}, true},
        {"GarbledValidatorsSendPlainRequest", first, Between::GarbleValidators, unchanged, false, none, none, 200, true,
         true, ListedList, false, Kept{FirstEtag, FirstDate}, true},
        // A 304 vouches only for what the request named: to a plain request it is no list, and the
        // cached list decides offline.
        {"NotModifiedToPlainRequestIsNoList", first, Between::RemoveValidators, ServedAs{}, true, none, none, 304, true,
         false, ListedList, false, std::nullopt, false, QStringLiteral(" failed: HTTP 304 Not Modified")},
        {"NotModifiedToChangedCacheIsNoList", first, Between::RewriteCache, ServedAs{}, true, none, none, 304, false,
         false, RewrittenList, false, Kept{FirstEtag, FirstDate}, false, QStringLiteral(" failed: HTTP 304 Not Modified")},
    };
#if !defined(_WIN32)
    // Planted by another local user: a FIFO must not block the start, and a link must not redirect the write.
    cases.push_back({"ValidatorsFifoIsNoValidators", first, Between::ValidatorsFifo, unchanged, false, none, none, 200,
                     true, true, ListedList, false, Kept{FirstEtag, FirstDate}, true});
    cases.push_back({"CacheLinkIsNoCacheAndIsReplacedItself", first, Between::CacheLinkElsewhere, unchanged, false, none,
                     none, 200, true, true, ListedList, true, Kept{FirstEtag, FirstDate}, true});
#endif
    return cases;
}

class DevicesListConditional : public ::testing::TestWithParam<ConditionalCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.isValid());
        ASSERT_TRUE(server.start());
        runner.setDownloadServer(server.baseUrl());
        files.cachePath = runner.dataLocation() + QStringLiteral("/DevicesList");
        files.validatorsPath = files.cachePath + QStringLiteral(".validators");
    }

    void serve(const ServedAs& served) { server.serveWithValidators(ListPath, served.body, served.etag, served.lastModified); }

    // A strict start whose problem device dialog, when it comes, is accepted.
    OsaTest::ScenarioResult start(bool listed, bool downloaded)
    {
        QStringList answers;
        if (listed)
            answers = downloaded ? QStringList{QStringLiteral("ok")} : QStringList{QStringLiteral("ok"), QStringLiteral("ok")};
        return runner.run(checkArgs(1, QStringLiteral("level:4"), answers));
    }

    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
    Files files;
};

TEST_P(DevicesListConditional, SendsTheCachedValidatorsAndTakesTheAnswer)
{
    const ConditionalCase& c = GetParam();
    serve(c.first);
    const OsaTest::ScenarioResult filled = start(true, true);
    ASSERT_TRUE(ranCleanly(filled));
    ASSERT_EQ(filled.status(), QStringLiteral("SwitchRequestedProblemDevice")) << filled.transcript().toStdString();
    // The first start asks plainly; its 200 fills the cache and, when the server gave any, the validators.
    EXPECT_TRUE(server.requestHeader(ListPath, "If-None-Match").isNull());
    EXPECT_TRUE(server.requestHeader(ListPath, "If-Modified-Since").isNull());
    ASSERT_EQ(files.read(files.cachePath), c.first.body);
    const std::optional<Kept> firstKept = keptValidators(files.validatorsPath);
    if (c.first.etag.isEmpty() && c.first.lastModified.isEmpty()) {
        EXPECT_FALSE(QFileInfo::exists(files.validatorsPath));
    } else {
        ASSERT_TRUE(firstKept.has_value());
        EXPECT_EQ(firstKept->etag, c.first.etag);
        EXPECT_EQ(firstKept->lastModified, c.first.lastModified);
    }

    const QString elsewhere = runner.rootDir() + QStringLiteral("/elsewhere");
    switch (c.between) {
    case Between::Nothing:
        break;
    case Between::RemoveCache:
        ASSERT_TRUE(QFile::remove(files.cachePath));
        break;
    case Between::RemoveValidators:
        ASSERT_TRUE(QFile::remove(files.validatorsPath));
        break;
    case Between::RewriteCache: {
        // Written in place, after the time stamp of the first write has surely moved on.
        QFile cache(files.cachePath);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(cache.write(RewrittenList), RewrittenList.size());
        cache.flush();
        ASSERT_TRUE(cache.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
        break;
    }
    case Between::GarbleValidators: {
        QFile validators(files.validatorsPath);
        ASSERT_TRUE(validators.open(QIODevice::WriteOnly | QIODevice::Truncate));
        validators.write("cache-size: 33\netag: " + FirstEtag + "\n");
        break;
    }
    case Between::ValidatorsFifo:
#if !defined(_WIN32)
        ASSERT_TRUE(QFile::remove(files.validatorsPath));
        ASSERT_EQ(::mkfifo(QFile::encodeName(files.validatorsPath).constData(), 0600), 0);
#endif
        break;
    case Between::CacheLinkElsewhere: {
        QFile outside(elsewhere);
        ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
        outside.write(OtherList);
        outside.close();
        ASSERT_TRUE(QFile::remove(files.cachePath));
        ASSERT_TRUE(QFile::link(elsewhere, files.cachePath));
        break;
    }
    }

    if (c.notModifiedAlways)
        server.respondStatus(ListPath, 304);
    else
        serve(c.second);
    const QDateTime cacheBefore = files.modified(files.cachePath);
    const QDateTime validatorsBefore = files.modified(files.validatorsPath);
    const QByteArray validatorsBytesBefore = files.read(files.validatorsPath);

    const OsaTest::ScenarioResult result = start(c.listed, c.downloaded);
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(server.requests(), (QStringList{ListPath, ListPath}));
    EXPECT_EQ(server.requestHeader(ListPath, "If-None-Match"), c.sentIfNoneMatch);
    EXPECT_EQ(server.requestHeader(ListPath, "If-None-Match").isNull(), c.sentIfNoneMatch.isNull());
    EXPECT_EQ(server.requestHeader(ListPath, "If-Modified-Since"), c.sentIfModifiedSince);
    EXPECT_EQ(server.requestHeader(ListPath, "If-Modified-Since").isNull(), c.sentIfModifiedSince.isNull());
    ASSERT_EQ(server.statuses().size(), 2);
    EXPECT_EQ(server.statuses().last(), c.answered);

    // A 304 to the cached validators counts as the list downloaded: the listed device's switch is
    // the problem device's, not the no-connection message of a start that saw no list.
    const Shown problemDevice = errorDialog(ErrorType::ProblemDevice, Suggestion::SwitchToSoftware, true);
    if (!c.listed) {
        EXPECT_EQ(result.status(), QStringLiteral("Ok"));
        EXPECT_TRUE(showsExactly(result, {}));
    } else if (c.downloaded) {
        EXPECT_EQ(result.status(), QStringLiteral("SwitchRequestedProblemDevice")) << result.transcript().toStdString();
        EXPECT_TRUE(showsExactly(result, {problemDevice}));
    } else {
        EXPECT_EQ(result.status(), QStringLiteral("Ok"));
        EXPECT_TRUE(showsExactly(result, {problemDevice, noConnectionBox()}));
    }
    const QStringList failures = fetchFailureRecords(result);
    if (c.fetchFailure.isEmpty()) {
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    } else {
        ASSERT_EQ(failures.size(), 1) << result.transcript().toStdString();
        EXPECT_TRUE(failures.first().endsWith(c.fetchFailure)) << failures.first().toStdString();
    }

    EXPECT_TRUE(QFileInfo(files.cachePath).isFile() && !QFileInfo(files.cachePath).isSymLink());
    EXPECT_EQ(files.read(files.cachePath), c.cacheAfter);
    if (!c.cacheRewritten) {
        EXPECT_EQ(files.modified(files.cachePath), cacheBefore) << "the cache was written again";
    }
    const std::optional<Kept> kept = keptValidators(files.validatorsPath);
    ASSERT_EQ(kept.has_value(), c.validatorsAfter.has_value());
    if (kept) {
        EXPECT_EQ(kept->etag, c.validatorsAfter->etag);
        EXPECT_EQ(kept->lastModified, c.validatorsAfter->lastModified);
        if (!c.validatorsRewritten) {
            EXPECT_EQ(files.read(files.validatorsPath), validatorsBytesBefore);
            EXPECT_EQ(files.modified(files.validatorsPath), validatorsBefore) << "the validators were written again";
        }
    }
    if (c.between == Between::CacheLinkElsewhere) {
        EXPECT_EQ(files.read(elsewhere), OtherList) << "the write went through the link";
    }
    // Both files are replaced whole: nothing is left under a temporary name beside them.
    QStringList leftovers = QDir(runner.dataLocation()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    leftovers.removeAll(QStringLiteral("OpenglCheck.json"));
    leftovers.removeAll(QStringLiteral("DevicesList"));
    leftovers.removeAll(QStringLiteral("DevicesList.validators"));
    EXPECT_TRUE(leftovers.isEmpty()) << leftovers.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicesListConditional, ::testing::ValuesIn(conditionalCases()),
                         [](const ::testing::TestParamInfo<ConditionalCase>& info) { return std::string(info.param.name); });

} // namespace
