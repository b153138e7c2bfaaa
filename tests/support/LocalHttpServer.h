#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

#include <atomic>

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
        enum class Kind { Serve, Status, Stall, Trickle, CutShort, Redirect, Stream, StallMidway, CloseDelimited };
        Kind kind = Kind::Serve;
        int status = 200;
        QByteArray body;            // Stream: the pattern the body repeats
        QByteArray extraHeaders;    // Serve, Status, Redirect: further header lines, each ending in CRLF
        int delayMs = 0;            // Stall: wait this long before answering at all; below 0 never
        int chunkBytes = 0;         // Trickle: bytes per chunk
        int chunkIntervalMs = 0;    // Trickle: pause between chunks
        qint64 cutAfterBytes = 0;   // CutShort: close after this many body bytes (Content-Length says all);
                                    // StallMidway: go silent after them, the connection left open;
                                    // CloseDelimited: close after them (below 0: after the whole body)
        QString location;           // Redirect: value of the Location header
        qint64 totalBytes = -1;     // Stream: length of the body; below 0 a body without end
        bool chunked = false;       // Stream: chunked transfer coding instead of a Content-Length
        QByteArray etag;            // Serve: sent as "ETag" when not empty
        QByteArray lastModified;    // Serve: sent as "Last-Modified" when not empty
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
    // The body with an "ETag" and a "Last-Modified" (either may be empty: not sent), answering a
    // conditional request as a static web server does: 304 without a body when If-None-Match names
    // the ETag, or, without If-None-Match, when If-Modified-Since is the Last-Modified.
    void serveWithValidators(const QString& path, const QByteArray& body, const QByteArray& etag,
                             const QByteArray& lastModified);
    void respondStatus(const QString& path, int status, const QByteArray& body = {});
    void stall(const QString& path, int delayMs, const QByteArray& body);
    void trickle(const QString& path, const QByteArray& body, int chunkBytes, int intervalMs);
    void cutShort(const QString& path, const QByteArray& body, qint64 cutAfterBytes);
    // A 200 with neither a Content-Length nor chunking, whose end is the connection's close: after
    // cutAfterBytes of the body, or after all of it when that is below 0, as a proxy that cuts it looks.
    void closeDelimited(const QString& path, const QByteArray& body, qint64 cutAfterBytes = -1);
    void redirect(const QString& path, int status, const QString& location, const QByteArray& body = {});
    // The body announced with this Content-Type instead of application/octet-stream.
    void serveTyped(const QString& path, const QByteArray& body, const QByteArray& contentType);
    // The body as it is, announced with "Content-Encoding: <encoding>".
    void serveEncoded(const QString& path, const QByteArray& encodedBody, const QByteArray& encoding);
    // The pattern repeated up to totalBytes (below 0: without end), as fast as the client reads.
    void stream(const QString& path, const QByteArray& pattern, qint64 totalBytes, bool chunked);
    // Takes the request and never answers.
    void stallForever(const QString& path);
    // Headers with the whole body's length, afterBytes of the body, then silence on an open connection.
    void stallMidway(const QString& path, const QByteArray& body, qint64 afterBytes);
    void setRoute(const QString& path, const Route& route);

    // Paths of the requests seen so far, in order of arrival.
    QStringList requests() const { return m_requests; }
    // The request line and header lines of the last request for path.
    QByteArray requestHead(const QString& path) const { return m_requestHeads.value(path); }
    // The value of one header of the last request for path (names compared without case); null when absent.
    QByteArray requestHeader(const QString& path, const QByteArray& name) const;
    // The status of each answer so far, in order.
    QList<int> statuses() const { return m_statuses; }
    // Bytes read from and written to every connection so far, headers included; safe from any thread.
    qint64 bytesReceived() const { return m_bytesReceived.load(); }
    qint64 bytesSent() const { return m_bytesSent.load(); }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QString& path);
    // A contentLength of -1 announces a chunked body; below that, the head announces no length at all.
    void writeHead(QTcpSocket* socket, int status, qint64 contentLength, const QByteArray& extraHeaders = {});
    void startStream(QTcpSocket* socket, const Route& route);

    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requests;
    QHash<QString, QByteArray> m_requestHeads;
    QList<int> m_statuses;
    std::atomic<qint64> m_bytesReceived{0};
    std::atomic<qint64> m_bytesSent{0};
};

} // namespace OsaTest
