/*
 * Answers HTTP requests with files from the served folder, at full speed or paced. Received bytes
 * gather in a property of the socket until a blank line ends the header; then the request line is
 * split, its path resolved to a file, and the body written at once, in timed pieces or up to a
 * share. The state of a connection lives on its socket, while the pacing tables belong to the
 * server and are looked up by the decoded path.
 */
#include "FileServer.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

constexpr int kMaxRequestBytes = 16 * 1024;
constexpr int kChunks = 20;

void logLine(const QString& text)
{
    std::fprintf(stderr, "[download server] %s\n", qPrintable(text));
    std::fflush(stderr);
}

QByteArray statusLine(int code)
{
    switch (code) {
    case 200: return "HTTP/1.1 200 OK\r\n";
    case 400: return "HTTP/1.1 400 Bad Request\r\n";
    case 404: return "HTTP/1.1 404 Not Found\r\n";
    default: return "HTTP/1.1 405 Method Not Allowed\r\n";
    }
}

} // namespace

FileServer::FileServer(const QString& root, QObject* parent)
    : QTcpServer(parent)
    , m_root(root)
    , m_canonicalRoot(QFileInfo(root).canonicalFilePath())
{
}

void FileServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { handle(socket); });
    // deleteLater is used because the signal comes from the socket itself, which must not be
    // destroyed while it is still emitting.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void FileServer::handle(QTcpSocket* socket)
{
    if (socket->property("answered").toBool())
        return;
    // A header may arrive in several pieces, so each call adds to what earlier ones stored. The
    // limit of 16 * 1024 = 16384 bytes applies to the whole sum, even if the header is complete by
    // then.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    if (request.size() > kMaxRequestBytes) {
        socket->setProperty("answered", true);
        socket->write(statusLine(400) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    socket->setProperty("request", request);
    if (!request.contains("\r\n\r\n"))
        return;
    socket->setProperty("answered", true);

    const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
    if (words.size() != 3) {
        socket->write(statusLine(400) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // The query is cut off before decoding: "/a%20b.zip?x=1" gives "/a b.zip", while an encoded
    // question mark stays part of the file name.
    const QString path = QUrl::fromPercentEncoding(words.at(1).split('?').first());
    respond(socket, QString::fromLatin1(words.at(0)), path);
}

QString FileServer::resolve(const QString& urlPath) const
{
    if (!urlPath.startsWith(QLatin1Char('/')) || urlPath.contains(QLatin1String("..")) || urlPath.contains(QChar(0)))
        return QString();
    const QFileInfo info(m_root.filePath(urlPath.mid(1)));
    // canonicalFilePath is empty for a file that does not exist. The slash added to the root below
    // keeps a neighbour such as /srv/files-old from matching the root /srv/files.
    const QString canonical = info.canonicalFilePath();
    // Only regular files that really lie below the served folder, links resolved.
    if (canonical.isEmpty() || !canonical.startsWith(m_canonicalRoot + QLatin1Char('/')) || !QFileInfo(canonical).isFile())
        return QString();
    return canonical;
}

void FileServer::respond(QTcpSocket* socket, const QString& method, const QString& path)
{
    if (method != QLatin1String("GET") && method != QLatin1String("HEAD")) {
        logLine(QStringLiteral("%1 %2 -> 405").arg(method, path));
        socket->write(statusLine(405) + "Allow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QString file = resolve(path);
    QFile body(file);
    if (file.isEmpty() || !body.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("%1 %2 -> 404").arg(method, path));
        socket->write(statusLine(404) + "Content-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray data = body.readAll();
    logLine(QStringLiteral("%1 %2 -> 200, %3 bytes").arg(method, path).arg(data.size()));
    // The length is that of the whole file even when the body will stop early, so a client
    // measures its progress against the full size.
    socket->write(statusLine(200) + "Content-Type: application/octet-stream\r\nContent-Length: "
                  + QByteArray::number(data.size()) + "\r\nConnection: close\r\n\r\n");
    if (method == QLatin1String("HEAD")) {
        socket->disconnectFromHost();
        return;
    }
    sendBody(socket, data, m_spreadMs.value(path, 0), m_stallPercent.value(path, 100));
}

void FileServer::sendBody(QTcpSocket* socket, const QByteArray& body, int spreadMs, int stallPercent)
{
    // Multiplying before dividing keeps the share in whole numbers: 1000 bytes at 42 percent give
    // a limit of 420.
    const qsizetype limit = body.size() * qBound(0, stallPercent, 100) / 100;
    if (spreadMs <= 0 && limit == body.size()) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    if (spreadMs <= 0) {
        // Send the share and keep the connection open, so the client waits where it is.
        socket->write(body.left(limit));
        return;
    }
    // As a child of the socket the timer goes away with it, so no tick writes to a deleted socket
    // when the client leaves early.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    // 1000 bytes over 2000 ms go out as 50 bytes every 100 ms. With a limit of 420 that takes nine
    // ticks, the last one carrying 20 bytes; a body under 20 bytes is sent byte by byte.
    const qsizetype chunk = qMax<qsizetype>(1, body.size() / kChunks);
    timer->setInterval(qMax(1, spreadMs / kChunks));
    connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent, chunk, limit] {
        const qsizetype next = qMin(limit, *sent + chunk);
        socket->write(body.mid(*sent, next - *sent));
        *sent = next;
        if (*sent >= limit) {
            timer->stop();
            if (limit == body.size())
                socket->disconnectFromHost();
        }
    });
    timer->start();
}
