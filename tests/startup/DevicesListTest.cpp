#include "StartupExpectations.h"

#include <LogRecords.h>
#include <Gzip.h>
#include <LocalHttpServer.h>
#include <ScenarioRunner.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace LogRecords = Zephra::App::LogRecords;
using namespace StartupTest;

namespace {

const QString ListPath = QStringLiteral("/dl/support/DevicesList");

// How the server answers the list request.
// How the server answers the list request. The misbehaving answers: a redirect with a body of its
// own, a redirect to the body on the same server, 12 MiB of the body repeated (with a length, or
// chunked), and a gzip bomb of blank lines.
enum class Serve { Body, NotFound, EmptyOk, StallThreeSeconds, StallPastTheLimit, StallJustWithinTheLimit, StallJustPastTheLimit, CutWithoutLength, WholeWithoutLength, NoServer, RedirectWithBody, RedirectToBody, Huge, HugeChunked, GzipBomb, Html, Markup };

constexpr qint64 kHugeBytes = 12 * 1024 * 1024;
constexpr int kListCap = 4 * 1024 * 1024;  // the build's default

struct ListCase
{
    const char* name;
    Serve serve;
    std::function<QByteArray()> body;
    std::optional<QByteArray> cached;      // cache file before the start
    std::optional<QByteArray> workingDir;  // "DevicesList" in the working directory
    bool blockDataDir;                     // a file where the cache directory should be created
    bool listed;                           // the renderer counts as a problem device
    bool downloaded;                       // the download gave data
    std::optional<QByteArray> cacheAfter;  // nullopt: no cache file afterwards
    bool warnsTooLarge = false;            // a WARNING says a list over the cap was ignored
    int probeDelayMs = 0;                  // the probe takes this long before it answers
    const char* listedBy = nullptr;        // the end of the WARNING that names the listing entry
    bool warnsNotCached = false;           // a WARNING says the downloaded list could not be cached
};

// Why the fetch gave no list, as its WARNING names it; empty when the fetch gave the list, or when
// the answer was over the cap, which has a record of its own.
QString fetchFailure(Serve serve)
{
    switch (serve) {
    case Serve::NotFound: return QStringLiteral("HTTP 404 Not Found");
    case Serve::StallThreeSeconds:
    case Serve::StallPastTheLimit:
    case Serve::StallJustPastTheLimit: return QStringLiteral("no complete answer within 2000 ms");
    case Serve::CutWithoutLength:
    case Serve::WholeWithoutLength:
        return QStringLiteral("the answer's length cannot be confirmed (no Content-Length, not chunked): it may have been cut short");
    case Serve::NoServer: return QStringLiteral("Connection refused");
    case Serve::RedirectWithBody:
    case Serve::RedirectToBody: return QStringLiteral("HTTP 302 Found");
    case Serve::GzipBomb: return QStringLiteral("the answer is encoded as gzip");
    case Serve::Markup: return QStringLiteral("the answer is a web page (it starts with markup), not a list");
    case Serve::Html: return QStringLiteral("the answer is a web page (Content-Type text/html; charset=utf-8), not a list");
    default: return {};
    }
}

std::ostream& operator<<(std::ostream& out, const ListCase& c)
{
    return out << c.name;
}

std::function<QByteArray()> bytes(const QByteArray& data)
{
    return [data] { return data; };
}

// The bytes repeated up to size, with "FakeGPU" (a listed entry) at the start.
QByteArray listOfSize(int size)
{
    QByteArray list = "FakeGPU\n";
    while (list.size() < size)
        list += "Other Vendor GPU\n";
    list.truncate(size - 1);
    return list + '\n';
}

// The same size without any listed entry.
QByteArray unlistedOfSize(int size)
{
    QByteArray list = listOfSize(size);
    list.replace(0, 8, "Other G\n");
    return list;
}

QByteArray manyLines(int count, const QByteArray& last)
{
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += "Other Vendor GPU model " + QByteArray::number(i) + '\n';
    return body + last;
}

// The renderer is "Zephra FakeGPU 9000 (test driver)".
std::vector<ListCase> listCases()
{
    const QByteArray listed = "Zephra FakeGPU\n";
    const QByteArray other = "Other Vendor GPU\n";
    return {
        {"ListedPart", Serve::Body, bytes("Radeon\nFakeGPU 9000\nIntel\n"), std::nullopt, std::nullopt, false, true, true,
         QByteArray("Radeon\nFakeGPU 9000\nIntel\n")},
        {"WholeName", Serve::Body, bytes("Zephra FakeGPU 9000 (test driver)\n"), std::nullopt, std::nullopt, false, true,
         true, QByteArray("Zephra FakeGPU 9000 (test driver)\n")},
        {"OtherCase", Serve::Body, bytes("zephra fakegpu\nZEPHRA FAKEGPU\n"), std::nullopt, std::nullopt, false, false,
         true, QByteArray("zephra fakegpu\nZEPHRA FAKEGPU\n")},
        {"LongerThanRenderer", Serve::Body, bytes("Zephra FakeGPU 9000 (test driver) Ultra\n"), std::nullopt,
         std::nullopt, false, false, true, QByteArray("Zephra FakeGPU 9000 (test driver) Ultra\n")},
        {"DoubledInnerSpacesAndBlanks", Serve::Body, bytes(" \t Zephra   FakeGPU \t\v\f\n"), std::nullopt, std::nullopt,
         false, true, true, QByteArray(" \t Zephra   FakeGPU \t\v\f\n"), false, 0,
         "line 1 of the problem device list: \"Zephra FakeGPU\""},
        {"BlankLineListsEveryDevice", Serve::Body, bytes("Other\n\nMore\n"), std::nullopt, std::nullopt, false, true,
         true, QByteArray("Other\n\nMore\n"), false, 0, "line 2 of the problem device list: \"\""},
        {"WhiteSpaceLineListsEveryDevice", Serve::Body, bytes("Other\n \t \r\n"), std::nullopt, std::nullopt, false,
         true, true, QByteArray("Other\n \t \r\n")},
        {"CrLfLineEnds", Serve::Body, bytes("Other\r\nFakeGPU 9000\r\n"), std::nullopt, std::nullopt, false, true, true,
         QByteArray("Other\r\nFakeGPU 9000\r\n")},
        {"LastLineWithoutLineEnd", Serve::Body, bytes("Other\nFakeGPU"), std::nullopt, std::nullopt, false, true, true,
         QByteArray("Other\nFakeGPU")},
        {"FreshListReplacesCache", Serve::Body, bytes(other), listed, std::nullopt, false, false, true, other},
        {"NotFoundUsesCache", Serve::NotFound, bytes("FakeGPU\n"), listed, std::nullopt, false, true, false, listed},
        {"NotFoundWithoutCache", Serve::NotFound, bytes("FakeGPU\n"), std::nullopt, std::nullopt, false, false, false,
         std::nullopt},
        {"EmptyAnswerKeepsCache", Serve::EmptyOk, bytes({}), listed, std::nullopt, false, true, false, listed},
        {"StalledServerUsesCache", Serve::StallThreeSeconds, bytes(other), listed, std::nullopt, false, true, false,
         listed},
        // The download waits 2000 ms: an answer at 2450 ms comes too late.
        {"AnswerJustPastTheLimitUsesCache", Serve::StallPastTheLimit, bytes(other), listed, std::nullopt, false, true,
         false, listed},
        // The limit is 2000 ms to the millisecond, not a coarse timer's 1900 to 2100.
        {"AnswerJustWithinTheLimitIsTaken", Serve::StallJustWithinTheLimit, bytes(listed), other, std::nullopt, false,
         true, true, listed},
        {"AnswerJustPastTheLimitIsNot", Serve::StallJustPastTheLimit, bytes(listed), other, std::nullopt, false, false,
         false, other},
        // Without a length or chunking, the close of the connection is all that ends the answer, and a
        // proxy that cuts it makes a fragment look whole: "llvmpipe (LLVM" would list this machine.
        {"AnswerCutWithoutLengthIsNoList", Serve::CutWithoutLength,
         bytes("Other Vendor GPU\nZephra FakeGPU 9000 (test driver) Ultra\nMore\n"), other, std::nullopt, false,
         false, false, other},
        {"AnswerWithoutLengthIsNoListAndNotCached", Serve::WholeWithoutLength, bytes(listed), std::nullopt,
         std::nullopt, false, false, false, std::nullopt},
        // The 2000 ms count from the request, whatever the probe took before it: an answer 3 s after
        // the request is too late behind a slow probe too.
        {"SlowProbeThenStalledServerUsesCache", Serve::StallThreeSeconds, bytes(listed), other, std::nullopt, false,
         false, false, other, false, 1500},
        {"OfflineWithoutAnyList", Serve::NoServer, bytes({}), std::nullopt, std::nullopt, false, false, false,
         std::nullopt},
        {"WorkingDirectoryFallback", Serve::NoServer, bytes({}), std::nullopt, listed, false, true, false, std::nullopt},
        {"CacheWinsOverWorkingDirectory", Serve::NoServer, bytes({}), other, listed, false, false, false, other},

        {"InvalidUtf8LineMatchesNothing", Serve::Body, bytes("\xff\xfe\xfd FakeGPU\n\xc3\x28\n"), std::nullopt,
         std::nullopt, false, false, true, QByteArray("\xff\xfe\xfd FakeGPU\n\xc3\x28\n")},
        {"InvalidUtf8BesideListedLine", Serve::Body, bytes("\xff\xfe\xfd\nFakeGPU\n"), std::nullopt, std::nullopt, false,
         true, true, QByteArray("\xff\xfe\xfd\nFakeGPU\n")},
        {"NulBytesStayInTheEntry", Serve::Body, bytes(QByteArray("Zephra\0\nFake\0GPU\n", 17)), std::nullopt,
         std::nullopt, false, false, true, QByteArray("Zephra\0\nFake\0GPU\n", 17)},
        {"NulLineBeforeListedLine", Serve::Body, bytes(QByteArray("\0\0\nFakeGPU\n", 11)), std::nullopt, std::nullopt,
         false, true, true, QByteArray("\0\0\nFakeGPU\n", 11)},
        {"OneMegabyteLine", Serve::Body, [] { return QByteArray(1 << 20, 'A') + "\nFakeGPU\n"; }, std::nullopt,
         std::nullopt, false, true, true, QByteArray(1 << 20, 'A') + "\nFakeGPU\n"},
        {"HundredThousandLinesListed", Serve::Body, [] { return manyLines(100000, "FakeGPU\n"); }, std::nullopt,
         std::nullopt, false, true, true, manyLines(100000, "FakeGPU\n")},
        {"HundredThousandLinesNotListed", Serve::Body, [] { return manyLines(100000, {}); }, std::nullopt, std::nullopt,
         false, false, true, manyLines(100000, {})},
        // The fresh download decides, also when it cannot be cached, and a WARNING says it was not.
        {"CacheDirectoryCannotBeCreated", Serve::Body, bytes(listed), std::nullopt, std::nullopt, true, true, true,
         std::nullopt, false, 0, nullptr, true},
        {"CacheDirectoryCannotBeCreatedWorkingDirList", Serve::Body, bytes(other), std::nullopt, listed, true, false,
         true, std::nullopt, false, 0, nullptr, true},

        {"RedirectBodyIsNoList", Serve::RedirectWithBody, bytes("abcd"), listed, std::nullopt, false, true, false, listed},
        // Redirects are not followed, not even on the same server.
        {"RedirectIsNotFollowed", Serve::RedirectToBody, bytes(listed), other, std::nullopt, false, false, false, other},
        {"HugeAnswerIsNoListAndTheCacheStays", Serve::Huge, bytes(other), listed, std::nullopt, false, true, false,
         listed, true},
        {"HugeChunkedAnswerOfBlankLinesIsNoList", Serve::HugeChunked, bytes("\n"), other, std::nullopt, false, false,
         false, other, true},
        {"SingleHugeLineIsNoList", Serve::HugeChunked, bytes("A"), std::nullopt, std::nullopt, false, false, false,
         std::nullopt, true},
        // A captive portal's page: its blank lines would list every device, and it would stay cached.
        {"WebPageIsNoList", Serve::Html, bytes("<p>Sign in</p>\n\n<p>to go online</p>\n"), other, std::nullopt, false, false,
         false, other},
        {"MarkupServedAsTextIsNoList", Serve::Markup, bytes("\xef\xbb\xbf \n<!DOCTYPE HTML>\n\n<html></html>\n"), other,
         std::nullopt, false, false, false, other},
        {"GzipBombIsNoList", Serve::GzipBomb, bytes({}), listed, std::nullopt, false, true, false, listed},
        {"CachedListOverTheCapIsIgnored", Serve::NoServer, bytes({}), listOfSize(kListCap + 1), std::nullopt, false,
         false, false, listOfSize(kListCap + 1), true},
        // A cache over the cap is no list, and no reason to read the working directory's.
        {"CachedListOverTheCapKeepsTheWorkingDirectoryOut", Serve::NoServer, bytes({}), unlistedOfSize(kListCap + 4),
         listed, false, false, false, unlistedOfSize(kListCap + 4), true},
        {"CachedListAtTheCapIsRead", Serve::NoServer, bytes({}), listOfSize(kListCap), std::nullopt, false, true,
         false, listOfSize(kListCap)},
        {"AnswerAtTheCapIsAList", Serve::Body, [] { return listOfSize(kListCap); }, other, std::nullopt, false, true,
         true, listOfSize(kListCap)},
    };
}

class DevicesList : public ::testing::TestWithParam<ListCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.isValid());
        ASSERT_TRUE(server.start());
        // A list that got past its bounds ends the run instead of swapping.
        runner.limitMemory(1536);
    }

    QString cachePath() const { return runner.dataLocation() + QStringLiteral("/DevicesList"); }

    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
};

TEST_P(DevicesList, MatchesRendererAndKeepsCache)
{
    const ListCase& c = GetParam();
    const QByteArray body = c.body();
    switch (c.serve) {
    case Serve::Body:
        server.serve(ListPath, body);
        break;
    case Serve::NotFound:
        server.respondStatus(ListPath, 404, body);
        break;
    case Serve::EmptyOk:
        server.serve(ListPath, {});
        break;
    case Serve::StallThreeSeconds:
        server.stall(ListPath, 3000, body);
        break;
    case Serve::StallPastTheLimit:
        server.stall(ListPath, 2450, body);
        break;
    case Serve::StallJustWithinTheLimit:
        server.stall(ListPath, 1950, body);
        break;
    case Serve::StallJustPastTheLimit:
        server.stall(ListPath, 2200, body);
        break;
    case Serve::CutWithoutLength:
        server.closeDelimited(ListPath, body, body.indexOf("(test") + 5);
        break;
    case Serve::WholeWithoutLength:
        server.closeDelimited(ListPath, body);
        break;
    case Serve::NoServer:
        break;
    case Serve::RedirectWithBody:
        server.respondStatus(QStringLiteral("/elsewhere"), 404);
        server.redirect(ListPath, 302, QStringLiteral("/elsewhere"), body);
        break;
    case Serve::RedirectToBody:
        server.serve(QStringLiteral("/elsewhere"), body);
        server.redirect(ListPath, 302, QStringLiteral("/elsewhere"));
        break;
    case Serve::Huge:
    case Serve::HugeChunked:
        server.stream(ListPath, body, kHugeBytes, c.serve == Serve::HugeChunked);
        break;
    case Serve::GzipBomb:
        server.serveEncoded(ListPath, OsaTest::gzipBomb(300 * 1024 * 1024), "gzip");
        break;
    case Serve::Html:
        server.serveTyped(ListPath, body, "text/html; charset=utf-8");
        break;
    case Serve::Markup:
        server.serve(ListPath, body);
        break;
    }
    if (c.serve != Serve::NoServer)
        runner.setDownloadServer(server.baseUrl());
    if (c.cached) {
        ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
        QFile cache(cachePath());
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(*c.cached);
    }
    if (c.workingDir) {
        ASSERT_TRUE(runner.addWorkFile(QStringLiteral("DevicesList"), *c.workingDir));
    }
    if (c.blockDataDir) {
        ASSERT_TRUE(QDir().mkpath(runner.userDataRoot()));
        QFile blocker(runner.userDataRoot() + QLatin1Char('/') + QLatin1String(OsaTest::ScenarioRunner::OrganizationName));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    // A listed device is accepted; whether the list was downloaded then decides the follow-up.
    QStringList answers;
    if (c.listed)
        answers = c.downloaded ? QStringList{QStringLiteral("ok")} : QStringList{QStringLiteral("ok"), QStringLiteral("ok")};
    QStringList args = checkArgs(1, QStringLiteral("level:4"), answers);
    if (c.probeDelayMs > 0)
        args << QStringLiteral("--probe-delay-ms") << QString::number(c.probeDelayMs);
    const OsaTest::ScenarioResult result = runner.run(args);
    ASSERT_TRUE(ranCleanly(result));

    const Shown problemDevice = errorDialog(ErrorType::ProblemDevice, Suggestion::SwitchToSoftware, true);
    if (!c.listed) {
        EXPECT_EQ(result.status(), QStringLiteral("Ok"));
        EXPECT_TRUE(showsExactly(result, {}));
        EXPECT_TRUE(logsExactly(result, std::nullopt));
    } else if (c.downloaded) {
        EXPECT_EQ(result.status(), QStringLiteral("SwitchRequestedProblemDevice"));
        EXPECT_TRUE(showsExactly(result, {problemDevice}));
    } else {
        EXPECT_EQ(result.status(), QStringLiteral("Ok"));
        EXPECT_TRUE(showsExactly(result, {problemDevice, noConnectionBox()}));
    }
    if (c.listed) {
        EXPECT_TRUE(logsExactly(result, LogRecord{QString(), 0, false}));
    }

    QStringList warnings;
    QStringList fetchFailures;
    QStringList listedBy;
    QStringList notCached;
    QStringList countNotKept;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() != QLatin1String("WARNING"))
            continue;
        const int line = log.value(QStringLiteral("line")).toInt();
        (line == LogRecords::ListFetchFailed.line       ? fetchFailures
         : line == LogRecords::DeviceListed.line        ? listedBy
         : line == LogRecords::ListNotCached.line       ? notCached
         : line == LogRecords::FailureCountNotKept.line ? countNotKept
                                                        : warnings)
            << log.value(QStringLiteral("text")).toString();
    }
    // A listed device fails the start, whose count the blocked data folder cannot keep.
    EXPECT_EQ(countNotKept.size(), c.blockDataDir && c.listed ? 1 : 0) << countNotKept.join(QLatin1Char('\n')).toStdString();
    if (c.warnsNotCached) {
        ASSERT_EQ(notCached.size(), 1) << result.transcript().toStdString();
        EXPECT_TRUE(notCached.first().startsWith(QStringLiteral("Problem device list from %1%2 not cached in %3: ")
                                                     .arg(this->server.baseUrl(), ListPath, QDir::toNativeSeparators(cachePath()))))
            << notCached.first().toStdString();
        EXPECT_TRUE(notCached.first().endsWith(QStringLiteral("; this start decides from the download")))
            << notCached.first().toStdString();
    } else {
        EXPECT_TRUE(notCached.isEmpty()) << notCached.join(QLatin1Char('\n')).toStdString();
    }
    // A listed device says which entry listed it, and on which line.
    EXPECT_EQ(listedBy.size(), c.listed ? 1 : 0) << listedBy.join(QLatin1Char('\n')).toStdString();
    if (c.listedBy && !listedBy.isEmpty()) {
        EXPECT_EQ(listedBy.first(), QStringLiteral("Renderer \"Zephra FakeGPU 9000 (test driver)\" is listed by ") + QLatin1String(c.listedBy));
    }
    // A failed fetch names the address and the error, whatever the cache then gives.
    const QString failure = c.downloaded ? QString() : fetchFailure(c.serve);
    const QString server = c.serve == Serve::NoServer ? QStringLiteral("http://127.0.0.1:9") : this->server.baseUrl();
    const QString expectedFailure =
        failure.isEmpty() ? QString()
                          : QStringLiteral("Problem device list download from %1%2 failed: %3").arg(server, ListPath, failure);
    EXPECT_EQ(fetchFailures.join(QLatin1Char('\n')).toStdString(), expectedFailure.toStdString());
    if (c.warnsTooLarge) {
        ASSERT_EQ(warnings.size(), 1) << result.transcript().toStdString();
        EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("Problem device list ")));
        EXPECT_TRUE(warnings.first().endsWith(QStringLiteral(" ignored: larger than %1 bytes").arg(kListCap)))
            << warnings.first().toStdString();
    } else {
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
    }

    QFile cache(cachePath());
    if (c.cacheAfter) {
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly)) << cachePath().toStdString();
        EXPECT_TRUE(cache.readAll() == *c.cacheAfter);
    } else {
        EXPECT_FALSE(cache.exists());
    }
    // The cache is replaced whole: no temporary file is left beside it.
    QStringList leftovers = QDir(runner.dataLocation()).entryList(QDir::Files | QDir::Hidden);
    leftovers.removeAll(QStringLiteral("OpenglCheck.json"));  // the check's own record of a failed start
    EXPECT_LE(leftovers.size(), 1) << leftovers.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, DevicesList, ::testing::ValuesIn(listCases()),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// One line of a list and whether it lists the renderer, "Zephra FakeGPU 9000 (test driver)" unless
// the case names another.
struct LineCase
{
    const char* name;
    QByteArray line;  // the list's last line
    bool listed;
    const char* renderer = nullptr;  // UTF-8
};

std::ostream& operator<<(std::ostream& out, const LineCase& c)
{
    return out << c.name;
}

std::vector<LineCase> lineCases()
{
    return {
        {"BlankLine", "\n", true},
        {"WhiteSpaceOnly", " \t\v\f\r\n", true},
        {"CrLf", "FakeGPU 9000\r\n", true},
        {"InnerWhiteSpaceSimplified", " Zephra \t\r FakeGPU  9000\n", true},
        {"WholeName", "Zephra FakeGPU 9000 (test driver)\n", true},
        {"LongerThanRenderer", "Zephra FakeGPU 9000 (test driver)!\n", false},
        {"OtherCase", "fakegpu 9000\n", false},
        {"NulInside", QByteArray("Fake\0GPU\n", 9), false},
        {"NulOnly", QByteArray("\0\n", 2), false},
        {"NulAfterName", QByteArray("FakeGPU\0\n", 9), false},
        {"LastLineWithoutLineEnd", "9000 (test", true},
        {"WhiteSpaceWithoutLineEnd", " \t", true},
        {"ByteOrderMarkBeforeName", "\xef\xbb\xbf" "FakeGPU\n", true},
        {"NonAsciiNotInName", "FakeGPU \xc3\xa9\n", false},
        {"InvalidUtf8", "\xff" "FakeGPU\n", false},
        {"LongLineHoldingTheName", QByteArray(100000, 'x') + " Zephra FakeGPU\n", false},
        // Letter case counts beyond ASCII too, and "longer than the renderer" is counted in
        // characters, not in bytes: full-width letters take three bytes each in UTF-8.
        {"OtherCaseBeyondAscii", "\xe2\x84\xa2 rx 580\n", false, "AMD Radeon\xe2\x84\xa2 RX 580"},
        {"SameCaseBeyondAscii", "\xe2\x84\xa2 RX 580\n", true, "AMD Radeon\xe2\x84\xa2 RX 580"},
        {"FullWidthPartOfTheName",
         "\xef\xbc\xb2\xef\xbd\x81\xef\xbd\x84\xef\xbd\x85\xef\xbd\x8f\xef\xbd\x8e\n", true,
         "\xef\xbc\xb2\xef\xbd\x81\xef\xbd\x84\xef\xbd\x85\xef\xbd\x8f\xef\xbd\x8e GPU"},
    };
}

// Lines that list nothing, just short of the 64 KiB the list is read in, so that the line under
// test straddles a block boundary.
QByteArray fillerBeforeLine()
{
    QByteArray filler;
    for (int i = 0; filler.size() < 65536 - 40; ++i)
        filler += "Other Vendor GPU model " + QByteArray::number(i) + '\n';
    filler += QByteArray(65536 - 4 - filler.size(), 'q') + '\n';
    return filler;
}

class DevicesListLine : public ::testing::TestWithParam<LineCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.isValid());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
    }

    // Runs a strict check whose dialogs, expected when the device is listed, are accepted.
    bool listedAfterCheck(bool downloaded, bool expectListed)
    {
        QStringList answers;
        if (expectListed)
            answers = downloaded ? QStringList{QStringLiteral("ok")} : QStringList{QStringLiteral("ok"), QStringLiteral("ok")};
        QStringList args = checkArgs(1, QStringLiteral("level:4"), answers);
        if (GetParam().renderer)
            args[args.indexOf(QStringLiteral("--renderer")) + 1] = QString::fromUtf8(GetParam().renderer);
        const OsaTest::ScenarioResult result = runner.run(args);
        EXPECT_TRUE(ranCleanly(result)) << result.transcript().toStdString();
        const bool listed = !result.dialogs().isEmpty();
        if (listed) {
            const Shown problemDevice = errorDialog(ErrorType::ProblemDevice, Suggestion::SwitchToSoftware, true);
            EXPECT_TRUE(downloaded ? showsExactly(result, {problemDevice})
                                   : showsExactly(result, {problemDevice, noConnectionBox()}));
        } else {
            EXPECT_EQ(result.status(), QStringLiteral("Ok"));
        }
        return listed;
    }

    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
};

// The same verdict whether the check decides from the cached list (offline) or from the fresh
// download, which finds the cache already holding its bytes and leaves that file as it is.
TEST_P(DevicesListLine, ListsTheRendererOrNot)
{
    const LineCase& c = GetParam();
    const QByteArray list = fillerBeforeLine() + c.line;
    const QString cachePath = runner.dataLocation() + QStringLiteral("/DevicesList");
    {
        QFile cache(cachePath);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        ASSERT_EQ(cache.write(list), list.size());
    }
    EXPECT_EQ(listedAfterCheck(false, c.listed), c.listed) << "from the cached list";

    const QDateTime written = QDateTime::currentDateTimeUtc().addSecs(-3600);
    {
        QFile cache(cachePath);
        ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
        ASSERT_TRUE(cache.setFileTime(written, QFileDevice::FileModificationTime));
    }
    server.serve(ListPath, list);
    runner.setDownloadServer(server.baseUrl());
    EXPECT_EQ(listedAfterCheck(true, c.listed), c.listed) << "from the download";
    EXPECT_EQ(server.requests(), QStringList{ListPath});
    EXPECT_EQ(QFileInfo(cachePath).lastModified().toUTC(), written) << "the cache was written again";
    QFile cache(cachePath);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_TRUE(cache.readAll() == list);
}

INSTANTIATE_TEST_SUITE_P(Lines, DevicesListLine, ::testing::ValuesIn(lineCases()),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// A host that quits during the download ends the wait before the reply has finished: the part that
// arrived by then is no list and must not replace the cached one.
TEST(DevicesListInterrupted, HostQuittingDuringTheDownloadKeepsTheCache)
{
    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(runner.isValid());
    ASSERT_TRUE(server.start());
    server.trickle(ListPath, "Other Vendor GPU\nAnother Vendor GPU\nYet Another GPU\n", 2, 40);
    runner.setDownloadServer(server.baseUrl());

    const QByteArray listed = "Zephra FakeGPU\n";
    const QString cachePath = runner.dataLocation() + QStringLiteral("/DevicesList");
    ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
    {
        QFile cache(cachePath);
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write(listed);
    }

    QStringList args = checkArgs(1, QStringLiteral("level:4"), {});
    args << QStringLiteral("--quit-after-ms") << QStringLiteral("600");
    const OsaTest::ScenarioResult result = runner.run(args);
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(server.requests(), QStringList{ListPath});
    // The record says the wait was cut short, not that the server was too slow.
    const QStringList fetchFailures = fetchFailureRecords(result);
    ASSERT_EQ(fetchFailures.size(), 1) << result.transcript().toStdString();
    EXPECT_TRUE(fetchFailures.first().endsWith(QStringLiteral(" failed: the wait ended before the answer was complete")))
        << fetchFailures.first().toStdString();
    // The cached list still lists the device; the quitting host's dialog returns at once, as a no.
    EXPECT_TRUE(logsExactly(result, LogRecord{QString(), 0, false}));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));

    QFile cache(cachePath);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), listed);
}

// The fetch's thread must see its reply finish when it does, not at the next event that happens to
// wake it: an error answer that came at once is reported as that answer by a host quitting later.
// Linux's event dispatcher always did; this guards the Windows build, whose suite runs it under Wine.
TEST(DevicesListInterrupted, AnAnswerBeforeTheHostQuitsIsTakenAsItCame)
{
    OsaTest::ScenarioRunner runner;
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(runner.isValid());
    ASSERT_TRUE(server.start());
    server.respondStatus(ListPath, 404);
    runner.setDownloadServer(server.baseUrl());

    QStringList args = checkArgs(1, QStringLiteral("level:4"), {});
    args << QStringLiteral("--quit-after-ms") << QStringLiteral("1500");
    const OsaTest::ScenarioResult result = runner.run(args);
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    const QStringList fetchFailures = fetchFailureRecords(result);
    ASSERT_EQ(fetchFailures.size(), 1) << result.transcript().toStdString();
    EXPECT_TRUE(fetchFailures.first().endsWith(QStringLiteral(" failed: HTTP 404 Not Found")))
        << fetchFailures.first().toStdString();
}

} // namespace

namespace {

// A Qt without TLS cannot reach an https server: the record says so once, besides the failed fetch.
TEST(DevicesListWithoutTls, SaysOnceThatTheServerCannotBeReached)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    runner.setDownloadServer(QStringLiteral("https://127.0.0.1:9"));
    runner.setEnv(QStringLiteral("OPENGL_SWITCHER_TEST_NO_TLS"), QStringLiteral("1"));
    const OsaTest::ScenarioResult result = runner.run(checkArgs(1, QStringLiteral("level:4"), {}));
    ASSERT_TRUE(ranCleanly(result));
    QStringList noTls;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("line")).toInt() == LogRecords::NoTlsForServer.line)
            noTls << log.value(QStringLiteral("text")).toString();
    }
    EXPECT_EQ(noTls, QStringList{QStringLiteral("The download server https://127.0.0.1:9 is https, but this Qt cannot speak "
                                                "TLS: neither the problem device list nor the software module can be downloaded")});
}

} // namespace
