#pragma once

#include "TestCertificates.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace OsaTest {

// Debian's nginx on 127.0.0.1, without root: its own prefix, configuration, logs and document root
// in a folder under the build folder, on a free port chosen at start, in the foreground. It serves
// the server block of docs/download-server.md, the configuration a maker is told to use, with one
// of the test certificates.
class NginxServer
{
public:
    // One line of the access log.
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
    // Answers every request with a 302 to redirectBase followed by the request's path, instead of
    // the download server's configuration.
    bool startRedirecting(const QString& redirectBase);
    void stop();

    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    QString baseUrl() const;  // "https://127.0.0.1:<port>"
    QString caFile() const { return TestCertificates::instance().caFile(); }

    // A file under the document root, for example put("/dl/support/DevicesList", ...).
    bool put(const QString& path, const QByteArray& content);
    QList<Request> requests() const;
    QString configuration() const { return m_configuration; }

    // The server block of docs/download-server.md, with its @NAME@ words filled in.
    static QString downloadServerBlock(const QString& listen, const QString& root, const QString& certificate,
                                       const QString& key, QString* error = nullptr);

private:
    bool startWith(const QString& serverBlock);
    bool launch();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    QString m_configuration;
    QString m_error;
    quint16 m_port = 0;
};

} // namespace OsaTest
