/*
 * Answers HTTP requests on the loopback address from a table that maps each path to a prepared
 * behaviour, including broken ones such as stalls, cut bodies and endless streams. The public
 * setters fill a Route and store it; when a complete request head has arrived, it is recorded and
 * the route for its path decides what is written. All of this runs on Qt signals and timers, so
 * the owning thread has to keep its event loop going while a client waits. A test starts the
 * server before it asks for an address, and may change routes between requests.
 */
#include "LocalHttpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace OsaTest {

namespace {

// The amount written at a time in a stream; it is also the largest chunk in a chunked answer.
constexpr qint64 kBlockBytes = 64 * 1024;
// A stream adds data only while less than this is queued, so its queue stays within about this
// size plus one block.
constexpr qint64 kQueuedBytes = 1024 * 1024;

// A code that is not listed still gets a phrase, so the status line stays well formed.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

// The value of a header line of a request head; null when the head has none of that name.
QByteArray headerIn(const QByteArray& head, const QByteArray& name)
{
    const QList<QByteArray> lines = head.split('\n');
    // Starts at 1 to skip the request line, whose target may contain a colon itself.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        // Names are compared without regard to case, as HTTP requires, and the first match wins. A
        // colon at position 0 leaves no name, so such a line is passed over.
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Whether an If-None-Match value names the ETag: "*", or one of a comma-separated list (weak
// comparison, as for a GET).
bool namesEtag(const QByteArray& ifNoneMatch, const QByteArray& etag)
{
    // Drops the weak mark on both sides, so W/"a" and "a" count as the same tag.
    const auto strong = [](QByteArray tag) { return tag.startsWith("W/") ? tag.mid(2) : tag; };
    for (const QByteArray& tag : ifNoneMatch.split(',')) {
        const QByteArray trimmed = tag.trimmed();
        if (trimmed == "*" || strong(trimmed) == strong(etag))
            return true;
    }
    return false;
}

} // namespace

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onNewConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

bool LocalHttpServer::start()
{
    // Port 0 lets the system choose a free port, so test processes can run side by side; port()
    // tells which one it was.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

bool LocalHttpServer::listenOn(quint16 port)
{
    // For tests that need a port known beforehand; gives false when it is already taken.
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 LocalHttpServer::port() const
{
    return m_server.serverPort();
}

QString LocalHttpServer::baseUrl() const
{
    // Only useful once the server listens, as the port is 0 before that.
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl LocalHttpServer::url(const QString& path) const
{
    return QUrl(baseUrl() + path);
}

void LocalHttpServer::serve(const QString& path, const QByteArray& body)
{
    Route r;
    r.body = body;
    setRoute(path, r);
}

// Either validator may be empty: it is then neither sent nor compared, and with both empty the
// route acts like serve().
void LocalHttpServer::serveWithValidators(const QString& path, const QByteArray& body, const QByteArray& etag,
                                          const QByteArray& lastModified)
{
    Route r;
    r.body = body;
    r.etag = etag;
    r.lastModified = lastModified;
    setRoute(path, r);
}

QByteArray LocalHttpServer::requestHeader(const QString& path, const QByteArray& name) const
{
    // Looks at the latest request for the path only, since each new head replaces the one before.
    // The result is null if the path was never requested.
    return headerIn(m_requestHeads.value(path), name);
}

void LocalHttpServer::respondStatus(const QString& path, int status, const QByteArray& body)
{
    Route r;
    r.kind = Route::Kind::Status;
    r.status = status;
    r.body = body;
    setRoute(path, r);
}

void LocalHttpServer::stall(const QString& path, int delayMs, const QByteArray& body)
{
    Route r;
    r.kind = Route::Kind::Stall;
    // A negative delay means that no answer ever comes, which is what stallForever() uses.
    r.delayMs = delayMs;
    r.body = body;
    setRoute(path, r);
}

void LocalHttpServer::trickle(const QString& path, const QByteArray& body, int chunkBytes, int intervalMs)
{
    Route r;
    r.kind = Route::Kind::Trickle;
    r.body = body;
    // A chunk of 0 bytes would never move the offset forward, and the body would never end.
    r.chunkBytes = qMax(1, chunkBytes);
    r.chunkIntervalMs = intervalMs;
    setRoute(path, r);
}

void LocalHttpServer::cutShort(const QString& path, const QByteArray& body, qint64 cutAfterBytes)
{
    Route r;
    r.kind = Route::Kind::CutShort;
    r.body = body;
    // The head still announces the full length: a body of 10 bytes cut after 4 is sent as
    // Content-Length 10 with 4 bytes behind it.
    r.cutAfterBytes = cutAfterBytes;
    setRoute(path, r);
}

void LocalHttpServer::closeDelimited(const QString& path, const QByteArray& body, qint64 cutAfterBytes)
{
    Route r;
    r.kind = Route::Kind::CloseDelimited;
    r.body = body;
    // A negative value sends the whole body. Without an announced length the client can take the
    // closed connection for the regular end.
    r.cutAfterBytes = cutAfterBytes;
    setRoute(path, r);
}

void LocalHttpServer::redirect(const QString& path, int status, const QString& location, const QByteArray& body)
{
    Route r;
    r.kind = Route::Kind::Redirect;
    r.status = status;
    r.location = location;
    r.body = body;
    setRoute(path, r);
}

void LocalHttpServer::serveTyped(const QString& path, const QByteArray& body, const QByteArray& contentType)
{
    Route r;
    r.body = body;
    // Replaces the default type, which writeHead() adds only when the extra headers name none.
    r.extraHeaders = "Content-Type: " + contentType + "\r\n";
    setRoute(path, r);
}

void LocalHttpServer::serveEncoded(const QString& path, const QByteArray& encodedBody, const QByteArray& encoding)
{
    Route r;
    // The bytes go out as they are, so the caller has to pass them already encoded.
    r.body = encodedBody;
    r.extraHeaders = "Content-Encoding: " + encoding + "\r\n";
    setRoute(path, r);
}

void LocalHttpServer::stream(const QString& path, const QByteArray& pattern, qint64 totalBytes, bool chunked)
{
    Route r;
    r.kind = Route::Kind::Stream;
    // An empty pattern would keep startStream() filling its block for ever.
    r.body = pattern.isEmpty() ? QByteArray("x") : pattern;
    r.totalBytes = totalBytes;
    r.chunked = chunked;
    setRoute(path, r);
}

void LocalHttpServer::stallForever(const QString& path)
{
    Route r;
    r.kind = Route::Kind::Stall;
    r.delayMs = -1;
    setRoute(path, r);
}

void LocalHttpServer::stallMidway(const QString& path, const QByteArray& body, qint64 afterBytes)
{
    Route r;
    r.kind = Route::Kind::StallMidway;
    r.body = body;
    r.cutAfterBytes = afterBytes;
    setRoute(path, r);
}

void LocalHttpServer::setRoute(const QString& path, const Route& route)
{
    // Replaces an earlier route for the same path, so the next request gets the new behaviour.
    m_routes.insert(path, route);
}

void LocalHttpServer::onNewConnection()
{
    // One signal can stand for several waiting connections, so all of them are taken.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        // Counts what has really been written out, heads included, and not what is merely queued.
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { m_bytesSent += bytes; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // The socket is still emitting this signal, so it must not be deleted directly.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_pending.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket* socket)
{
    // A head can arrive in several pieces, so each socket collects its own until the blank line is
    // there.
    QByteArray& buffer = m_pending[socket];
    const QByteArray arrived = socket->readAll();
    m_bytesReceived += arrived.size();
    buffer += arrived;
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    const QByteArray head = buffer.left(headerEnd);
    // Takes the head out before answering and keeps what follows it for the next request on this
    // connection. The buffer is not touched after answer(), which may close the connection and so
    // drop its entry.
    buffer.remove(0, headerEnd + 4);
    const QList<QByteArray> parts = requestLine.split(' ');
    // For "GET /a HTTP/1.1" this is "/a". A line without a target gives an empty path, which is
    // recorded like any other.
    const QString path = parts.size() >= 2 ? QString::fromLatin1(parts.at(1)) : QString();
    // Recorded before the answer, so requests that are stalled or refused are counted as well.
    m_requests.append(path);
    m_requestHeads.insert(path, head);
    answer(socket, path);
}

void LocalHttpServer::writeHead(QTcpSocket* socket, int status, qint64 contentLength, const QByteArray& extraHeaders)
{
    m_statuses.append(status);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    // A length of 0 or more is announced as it is, and -1 stands for a chunked body. Any other
    // negative value, such as the -2 of a close-delimited answer, announces nothing, so the body
    // ends with the connection.
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    else if (contentLength == -1)
        head += "Transfer-Encoding: chunked\r\n";
    if (!extraHeaders.contains("Content-Type:"))
        head += "Content-Type: application/octet-stream\r\n";
    head += extraHeaders;
    head += "\r\n";
    socket->write(head);
}

void LocalHttpServer::answer(QTcpSocket* socket, const QString& path)
{
    const auto found = m_routes.constFind(path);
    if (found == m_routes.constEnd()) {
        writeHead(socket, 404, 0, "Connection: close\r\n");
        socket->disconnectFromHost();
        return;
    }
    // A copy, because timers and streams go on using it after this call, when the table may
    // already hold another route.
    const Route route = *found;
    // Turns null when the socket is deleted, so a delayed write can tell that the client has gone.
    QPointer<QTcpSocket> guarded(socket);
    switch (route.kind) {
    case Route::Kind::Serve:
        if (!route.etag.isEmpty() || !route.lastModified.isEmpty()) {
            QByteArray validators;
            if (!route.etag.isEmpty())
                validators += "ETag: " + route.etag + "\r\n";
            if (!route.lastModified.isEmpty())
                validators += "Last-Modified: " + route.lastModified + "\r\n";
            const QByteArray head = m_requestHeads.value(path);
            const QByteArray ifNoneMatch = headerIn(head, "If-None-Match");
            // If-None-Match decides alone when the request has it; the date is looked at only
            // without it and must equal the stored text exactly. A route with ETag "a" answers
            // W/"a" with 304 even if the date differs.
            const bool unchanged = !ifNoneMatch.isNull()
                                       ? !route.etag.isEmpty() && namesEtag(ifNoneMatch, route.etag)
                                       : !route.lastModified.isEmpty() && headerIn(head, "If-Modified-Since") == route.lastModified;
            if (unchanged) {
                // A 304 has no body; its Content-Length of 0 only says so again.
                writeHead(socket, 304, 0, validators + route.extraHeaders);
                break;
            }
            writeHead(socket, 200, route.body.size(), validators + route.extraHeaders);
            socket->write(route.body);
            break;
        }
        // A route without validators is written like a status answer, with 200 as its code.
        Q_FALLTHROUGH();
    case Route::Kind::Status:
        writeHead(socket, route.kind == Route::Kind::Serve ? 200 : route.status, route.body.size(), route.extraHeaders);
        socket->write(route.body);
        break;
    case Route::Kind::Redirect:
        writeHead(socket, route.status, route.body.size(),
                  "Location: " + route.location.toUtf8() + "\r\n" + route.extraHeaders);
        socket->write(route.body);
        break;
    case Route::Kind::Stream:
        startStream(socket, route);
        break;
    // Announces the full length and leaves the connection open, so the client goes on waiting for
    // the rest.
    case Route::Kind::StallMidway:
        writeHead(socket, 200, route.body.size());
        socket->write(route.body.left(route.cutAfterBytes));
        break;
    case Route::Kind::Stall:
        // Nothing is written and the connection stays open until the client gives up.
        if (route.delayMs < 0)
            break;
        QTimer::singleShot(route.delayMs, this, [this, guarded, route] {
            if (!guarded)
                return;
            writeHead(guarded, 200, route.body.size());
            guarded->write(route.body);
        });
        break;
    case Route::Kind::CutShort:
        writeHead(socket, 200, route.body.size());
        socket->write(route.body.left(route.cutAfterBytes));
        socket->flush();
        socket->disconnectFromHost();
        break;
    case Route::Kind::CloseDelimited:
        writeHead(socket, 200, -2, "Connection: close\r\n");
        socket->write(route.cutAfterBytes < 0 ? route.body : route.body.left(route.cutAfterBytes));
        socket->flush();
        socket->disconnectFromHost();
        break;
    case Route::Kind::Trickle: {
        writeHead(socket, 200, route.body.size());
        // Shared, because the lambda holds its captures as constants and the position has to last
        // from one tick to the next.
        auto offset = std::make_shared<qint64>(0);
        // Belongs to the socket, so it stops when the connection is deleted.
        auto timer = new QTimer(socket);
        timer->setInterval(route.chunkIntervalMs);
        connect(timer, &QTimer::timeout, socket, [guarded, route, offset, timer] {
            // With 10 bytes and chunks of 4, the ticks write 4, 4 and 2 bytes, and the next one
            // finds the offset at 12 and stops the timer.
            if (!guarded || *offset >= route.body.size()) {
                timer->stop();
                return;
            }
            guarded->write(route.body.mid(*offset, route.chunkBytes));
            *offset += route.chunkBytes;
        });
        timer->start();
        break;
    }
    }
}

void LocalHttpServer::startStream(QTcpSocket* socket, const Route& route)
{
    writeHead(socket, 200, route.chunked ? -1 : route.totalBytes, route.extraHeaders);
    QByteArray block;
    // Repeats the pattern until the block is full and then cuts it to size: 3 bytes grow to 65538
    // and are cut to 65536, so such a pattern breaks off at each block's end.
    while (block.size() < kBlockBytes)
        block += route.body;
    block.truncate(static_cast<int>(kBlockBytes));
    // The copy of pump held by the connection and the local one must see the same progress, so it
    // lives outside both.
    struct Progress
    {
        qint64 sent = 0;
        bool ended = false;
    };
    auto progress = std::make_shared<Progress>();
    QPointer<QTcpSocket> guarded(socket);
    // Writes only while little is queued, so an endless body costs this server a bounded buffer.
    auto pump = [guarded, route, block, progress] {
        // bytesWritten still arrives after the last block; without this test a chunked answer
        // would get its closing chunk more than once.
        if (!guarded || progress->ended)
            return;
        while (guarded->bytesToWrite() < kQueuedBytes) {
            // A negative total always leaves a full block to send, so the stream ends only with
            // the connection.
            const qint64 left = route.totalBytes < 0 ? kBlockBytes : route.totalBytes - progress->sent;
            if (left <= 0) {
                // The chunk of length zero tells the client that the body is complete.
                if (route.chunked)
                    guarded->write("0\r\n\r\n");
                progress->ended = true;
                return;
            }
            // A total of 100000 goes out as 65536 and then 34464 bytes. Chunk sizes are written in
            // hexadecimal, so the first one reads 10000.
            const QByteArray data = block.left(static_cast<int>(qMin(left, kBlockBytes)));
            if (route.chunked)
                guarded->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
            else
                guarded->write(data);
            progress->sent += data.size();
        }
    };
    // Each time data leaves the queue the pump tops it up again, so no timer is needed.
    connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    // Queues the first blocks at once instead of waiting until the head has been sent.
    pump();
}

} // namespace OsaTest
