#pragma once

#include "TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace OsaTest {

// Debian's nginx on 127.0.0.1 serving the server block of docs/download-server.md, the
// configuration a maker is told to use, with one of the test certificates, beside a plain-HTTP
// server of the same files. On Linux each instance starts an nginx of its own without root: its
// own prefix, configuration, logs and document root in a folder under the build folder, free
// ports chosen at start, in the foreground. A Windows program under Wine cannot start a Linux one:
// there, the servers are started once for the run by scripts/https-servers (a ctest
// fixture), and an instance takes the one with the asked-for certificate and empties it.
class NginxServer
{
public:
    // One line of an access log.
    struct Request
    {
        QString method;
        QString path;
        int status = 0;
        QString protocol;     // "HTTP/1.1", "HTTP/2.0"
        QString tlsProtocol;  // "TLSv1.3"; "-" for a plain HTTP request
        qint64 bodyBytes = 0;
    };

    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    // Serves the document root with the given certificate. False (see error()) when it could not start.
    bool start(TestCertificates::Kind certificate = TestCertificates::Kind::Good);
    // Answers every request over HTTPS with a 302 to the same path on the plain-HTTP server.
    bool startRedirecting();
    void stop();

    QString error() const { return m_error; }
    QString baseUrl() const;       // "https://127.0.0.1:<port>"
    QString plainBaseUrl() const;  // "http://127.0.0.1:<port>", the same files without TLS
    QString caFile() const;        // the CA a host is told to trust

    // A file under the document root, for example put("/dl/support/DevicesList", ...).
    bool put(const QString& path, const QByteArray& content);
    QList<Request> requests() const;       // what reached the HTTPS server, in order
    QList<Request> plainRequests() const;  // what reached the plain-HTTP server

    // The server block of docs/download-server.md, with its @NAME@ words filled in.
    static QString downloadServerBlock(const QString& listen, const QString& root, const QString& certificate,
                                       const QString& key, QString* error = nullptr);

private:
    bool takeFixtureServer(const QString& name);
    bool startWith(const QString& serverBlock);
    bool launch();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_root;
    QString m_accessLog;
    QString m_plainAccessLog;
    QString m_caFile;
    QString m_error;
    quint16 m_port = 0;
    quint16 m_plainPort = 0;
};

} // namespace OsaTest
