#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

namespace OsaTest {

// A real HTTP/1.1 server on 127.0.0.1 for tests. Each path gets a route that says how to answer.
// It runs on the thread that created it, inside that thread's event loop.
class LocalHttpServer : public QObject
{
    Q_OBJECT
public:
    struct Route
    {
        enum class Kind { Serve, Status, Stall, Trickle, CutShort, Redirect };
        Kind kind = Kind::Serve;
        int status = 200;
        QByteArray body;
        int delayMs = 0;            // Stall: wait this long before answering at all
        int chunkBytes = 0;         // Trickle: bytes per chunk
        int chunkIntervalMs = 0;    // Trickle: pause between chunks
        qint64 cutAfterBytes = 0;   // CutShort: close after this many body bytes (Content-Length says all)
        QString location;           // Redirect: value of the Location header
    };

    explicit LocalHttpServer(QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on an ephemeral port of 127.0.0.1; false when that fails.
    bool start();
    // Listens on this port of 127.0.0.1, for a process whose server address was fixed before it started.
    bool listenOn(quint16 port);
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>"
    QUrl url(const QString& path) const;

    void serve(const QString& path, const QByteArray& body);
    void respondStatus(const QString& path, int status, const QByteArray& body = {});
    void stall(const QString& path, int delayMs, const QByteArray& body);
    void trickle(const QString& path, const QByteArray& body, int chunkBytes, int intervalMs);
    void cutShort(const QString& path, const QByteArray& body, qint64 cutAfterBytes);
    void redirect(const QString& path, int status, const QString& location);
    void setRoute(const QString& path, const Route& route);

    // Paths of the requests seen so far, in order of arrival.
    QStringList requests() const { return m_requests; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& path);
    void writeHead(QTcpSocket* socket, int status, qint64 contentLength, const QByteArray& extraHeaders = {});

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requests;
};

} // namespace OsaTest
