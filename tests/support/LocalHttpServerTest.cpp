/*
 * Exercises LocalHttpServer through Qt's own HTTP client and holds the main function that runs the
 * tests. Each test starts a server, gives it routes and passes its URLs to fetch, which waits in a
 * local event loop. Server and client share one thread, so the server answers while that loop
 * runs. Afterwards the tests compare what the client got with what the server recorded.
 */
#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Fetched
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays 0 when no HTTP answer came, since the absent attribute converts to 0.
    int status = 0;
    QByteArray body;
};

Fetched fetch(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers = {})
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkRequest request(url);
    for (const auto& header : headers)
        request.setRawHeader(header.first, header.second);
    QNetworkReply* reply = manager.get(request);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Ends the wait after 10 seconds, so that a route that never finishes cannot hang the test.
    // The error may then still be NoError, with the body incomplete.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    f.error = reply->error();
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.body = reply->readAll();
    delete reply;
    return f;
}

TEST(LocalHttpServer, AnswersEachKindOfRoute)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray body(10000, 'x');
    server.serve("/file", body);
    server.respondStatus("/error", 500, "oops");
    // Ten chunks of 1000 bytes with 5 ms between them take some 50 ms, far below the limit in
    // fetch.
    server.trickle("/slow", body, 1000, 5);
    server.cutShort("/cut", body, 100);

    Fetched ok = fetch(server.url("/file"));
    EXPECT_EQ(ok.error, QNetworkReply::NoError);
    EXPECT_EQ(ok.body, body);

    EXPECT_EQ(fetch(server.url("/missing")).error, QNetworkReply::ContentNotFoundError);
    EXPECT_EQ(fetch(server.url("/error")).status, 500);
    EXPECT_EQ(fetch(server.url("/slow")).body, body);
    EXPECT_NE(fetch(server.url("/cut")).error, QNetworkReply::NoError);
    // One request for each of the five fetches; the path without a route counts too.
    EXPECT_EQ(server.requests().size(), 5);
}

// As a static web server: validators with the body, 304 without it when the request names them.
// Qt without a cache of its own hands the 304 over as it came.
TEST(LocalHttpServer, AnswersConditionalRequestsAsAWebServerDoes)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    const QByteArray etag = "\"5-1a\"";
    const QByteArray date = "Sat, 26 Dec 2026 10:00:00 GMT";
    server.serveWithValidators("/list", "list\n", etag, date);

    struct Case
    {
        QList<QPair<QByteArray, QByteArray>> headers;
        int status;
    };
    // A weak tag (W/ before the same quoted text) must match as well, and so must a list in which
    // one tag fits.
    const std::vector<Case> cases{
        {{}, 200},
        {{{"If-None-Match", etag}}, 304},
        {{{"If-None-Match", "W/" + etag}}, 304},
        {{{"If-None-Match", "\"other\", " + etag}}, 304},
        {{{"If-None-Match", "\"other\""}}, 200},
        {{{"If-Modified-Since", date}}, 304},
        // If-None-Match decides when both are sent.
        {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", date}}, 200},
    };
    for (const Case& c : cases) {
        const Fetched fetched = fetch(server.url("/list"), c.headers);
        EXPECT_EQ(fetched.error, QNetworkReply::NoError);
        EXPECT_EQ(fetched.status, c.status);
        EXPECT_EQ(fetched.body, c.status == 200 ? QByteArray("list\n") : QByteArray());
        // Asks with the name in lower case, to show that the lookup ignores case.
        for (const auto& header : c.headers)
            EXPECT_EQ(server.requestHeader("/list", header.first.toLower()), header.second);
    }
    EXPECT_EQ(server.statuses().size(), int(cases.size()));
    EXPECT_GT(server.bytesReceived(), 0);
    EXPECT_GT(server.bytesSent(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
