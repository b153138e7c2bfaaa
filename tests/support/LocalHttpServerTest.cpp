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
    int status = 0;
    QByteArray body;
};

Fetched fetch(const QUrl& url)
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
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
    server.trickle("/slow", body, 1000, 5);
    server.cutShort("/cut", body, 100);

    Fetched ok = fetch(server.url("/file"));
    EXPECT_EQ(ok.error, QNetworkReply::NoError);
    EXPECT_EQ(ok.body, body);

    EXPECT_EQ(fetch(server.url("/missing")).error, QNetworkReply::ContentNotFoundError);
    EXPECT_EQ(fetch(server.url("/error")).status, 500);
    EXPECT_EQ(fetch(server.url("/slow")).body, body);
    EXPECT_NE(fetch(server.url("/cut")).error, QNetworkReply::NoError);
    EXPECT_EQ(server.requests().size(), 5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
