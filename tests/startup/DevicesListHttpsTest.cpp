#include "StartupExpectations.h"

#include <NginxServer.h>
#include <ScenarioRunner.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

using namespace StartupTest;

namespace {

const QString ListPath = QStringLiteral("/dl/support/DevicesList");
const QByteArray Listed = "Other Vendor GPU\nZephra FakeGPU\n";

class DevicesListHttps : public ::testing::TestWithParam<OsaTest::HttpsCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(runner.isValid()); }

    OsaTest::ScenarioRunner runner;
    OsaTest::NginxServer nginx;
};

// The list comes over HTTPS from a real web server that serves the download server's documented
// configuration; a certificate the host cannot trust gives no list, a record that says why, and
// no request at all, over TLS or plain HTTP.
TEST_P(DevicesListHttps, FetchesOnlyFromATrustedServer)
{
    const OsaTest::HttpsCase& c = GetParam();
    if (c.redirectToHttp)
        ASSERT_TRUE(nginx.startRedirecting()) << nginx.error().toStdString();
    else
        ASSERT_TRUE(nginx.start(c.certificate)) << nginx.error().toStdString();
    ASSERT_TRUE(nginx.put(ListPath, Listed));
    runner.setDownloadServer(nginx.baseUrl());

    const bool fetched = !c.redirectToHttp && !c.tlsError;
    QStringList args = checkArgs(1, QStringLiteral("level:4"), fetched ? QStringList{QStringLiteral("ok")} : QStringList{});
    args << QStringLiteral("--ca-file") << nginx.caFile();
    const OsaTest::ScenarioResult result = runner.run(args);
    ASSERT_TRUE(ranCleanly(result));

    const QString cachePath = runner.dataLocation() + QStringLiteral("/DevicesList");
    const QList<OsaTest::NginxServer::Request> requests = nginx.requests();
    const QStringList failures = fetchFailureRecords(result);
    if (fetched) {
        EXPECT_EQ(result.status(), QStringLiteral("SwitchRequestedProblemDevice")) << result.transcript().toStdString();
        EXPECT_TRUE(showsExactly(result, {errorDialog(ErrorType::ProblemDevice, Suggestion::SwitchToSoftware, true)}));
        EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
        QFile cache(cachePath);
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        EXPECT_EQ(cache.readAll(), Listed);
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first().path, ListPath);
        EXPECT_EQ(requests.first().status, 200);
        EXPECT_TRUE(requests.first().tlsProtocol.startsWith(QStringLiteral("TLSv1."))) << requests.first().tlsProtocol.toStdString();
        EXPECT_EQ(requests.first().bodyBytes, Listed.size());
#if QT_VERSION_MAJOR >= 6
        // Qt 6 asks for HTTP/2 over TLS by itself, and the documented configuration offers it.
        EXPECT_EQ(requests.first().protocol, QStringLiteral("HTTP/2.0"));
#else
        EXPECT_EQ(requests.first().protocol, QStringLiteral("HTTP/1.1"));
#endif
    } else {
        // Without a list the device is taken as it is: no dialog, a start as usual.
        EXPECT_EQ(result.status(), QStringLiteral("Ok")) << result.transcript().toStdString();
        EXPECT_TRUE(showsExactly(result, {}));
        EXPECT_FALSE(QFile::exists(cachePath));
        const QString head = QStringLiteral("Problem device list download from %1%2 failed: ").arg(nginx.baseUrl(), ListPath);
        ASSERT_EQ(failures.size(), 1) << result.transcript().toStdString();
        EXPECT_TRUE(failures.first().startsWith(head)) << failures.first().toStdString();
        if (c.tlsError) {
            // Qt says only that the handshake failed; the record says why.
            EXPECT_TRUE(failures.first().startsWith(head + QStringLiteral("SSL handshake failed")))
                << failures.first().toStdString();
            EXPECT_TRUE(failures.first().contains(QString::fromLatin1(c.tlsError))) << failures.first().toStdString();
            EXPECT_TRUE(requests.isEmpty()) << "a request got past the refused handshake";
        } else {
            // nginx's reason phrase; HTTP/2 has none.
            EXPECT_TRUE(failures.first().startsWith(head + QStringLiteral("HTTP 302"))) << failures.first().toStdString();
            ASSERT_EQ(requests.size(), 1);
            EXPECT_EQ(requests.first().status, 302);
        }
    }
    // The same list lies on the plain-HTTP server: nothing went there instead.
    EXPECT_TRUE(nginx.plainRequests().isEmpty());
    // The host's CA is added to the system's roots, which stay trusted.
    const QJsonObject trusted = result.first(QStringLiteral("trusted-cas"));
    EXPECT_EQ(trusted.value(QStringLiteral("added")).toInt(), 1);
    EXPECT_EQ(trusted.value(QStringLiteral("default")).toInt(), trusted.value(QStringLiteral("system")).toInt() + 1);
    // Linux: /etc/ssl/certs; Windows: its root store, which Wine builds from the same folder.
    EXPECT_GT(trusted.value(QStringLiteral("system")).toInt(), 0) << "no system roots: is ca-certificates installed?";
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, DevicesListHttps,
    ::testing::ValuesIn(OsaTest::kHttpsCases),
    [](const auto& info) { return std::string(info.param.name); });

// The library trusts nothing of its own: without the host's CA, the test server is refused.
TEST(DevicesListHttpsTrust, WithoutTheHostsCaTheServerIsRefused)
{
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    OsaTest::NginxServer nginx;
    ASSERT_TRUE(nginx.start()) << nginx.error().toStdString();
    ASSERT_TRUE(nginx.put(ListPath, Listed));
    runner.setDownloadServer(nginx.baseUrl());
    const OsaTest::ScenarioResult result = runner.run(checkArgs(1, QStringLiteral("level:4"), {}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    const QStringList failures = fetchFailureRecords(result);
    ASSERT_EQ(failures.size(), 1) << result.transcript().toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("UnableToGetLocalIssuerCertificate"))) << failures.first().toStdString();
    EXPECT_TRUE(nginx.requests().isEmpty());
}

} // namespace
