#include "DevicesListFetch.h"

#include <TlsErrors.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#if QT_CONFIG(ssl)
#include <QSslError>
#endif

#include <limits>

namespace Zephra::App {

namespace {

// How far Qt's network thread may read ahead of what the fetch has taken.
constexpr qint64 kReadAheadBytes = 256 * 1024;

// Why a finished reply is no list; empty when its body is the list, or when it is a 304 to the
// conditions sent. A cancelled reply is left to the caller, which knows whether the time limit or
// the host's quitting cancelled it. tlsErrors describes the certificate errors of a refused
// handshake, which Qt's own text leaves out.
QString failureOf(const QNetworkReply& reply, bool conditional, const QString& tlsErrors)
{
    // A redirect finishes without an error and carries a body of its own: only a 200 answer is the list.
    const int httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A 304 vouches only for bytes the request named; to a plain request it says nothing of any list.
    if (httpStatus == 304 && conditional && reply.error() == QNetworkReply::NoError)
        return {};
    if (httpStatus == 0 || (httpStatus == 200 && reply.error() != QNetworkReply::NoError))
        return tlsErrors.isEmpty() ? reply.errorString() : reply.errorString() + QStringLiteral(": ") + tlsErrors;
    if (httpStatus != 200) {
        return QStringLiteral("HTTP %1 %2")
            .arg(httpStatus)
            .arg(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            .trimmed();
    }
    // Encoded although asked not to be, the bytes are no list; read as lines, they could list every device.
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return QStringLiteral("the answer is encoded as ") + QString::fromLatin1(encoding);
    return {};
}

// A captive portal or a web server's catch-all route answers 200 with a page whose blank lines would
// list every device: an answer served as HTML, or starting with markup, is no list.
QString webPageFailure(const QNetworkReply& reply, const QByteArray& body)
{
    const QByteArray type = reply.header(QNetworkRequest::ContentTypeHeader).toByteArray().trimmed().toLower();
    if (type.startsWith("text/html") || type.startsWith("application/xhtml"))
        return QStringLiteral("the answer is a web page (Content-Type %1), not a list").arg(QString::fromLatin1(type));
    int start = body.startsWith("\xef\xbb\xbf") ? 3 : 0;
    while (start < body.size() && QChar::isSpace(uchar(body.at(start))))
        ++start;
    const QByteArray head = body.mid(start, 9).toLower();
    if (head.startsWith("<!doctype") || head.startsWith("<html"))
        return QStringLiteral("the answer is a web page (it starts with markup), not a list");
    return {};
}

// A 200 whose end only the connection's close marks cannot tell a whole list from one a proxy or a
// dropped connection cut short, and a fragment of a line can list any device: only an answer whose
// length was declared and met, or that came chunked or over HTTP/2, both of which mark their end, is whole.
QString lengthFailure(const QNetworkReply& reply, qint64 received)
{
    if (reply.attribute(QNetworkRequest::Http2WasUsedAttribute).toBool())
        return {};
    const QVariant declared = reply.header(QNetworkRequest::ContentLengthHeader);
    if (declared.isValid()) {
        if (declared.toLongLong() == received)
            return {};
        return QStringLiteral("the answer ended after %1 of its %2 bytes").arg(received).arg(declared.toLongLong());
    }
    if (reply.rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return {};
    return QStringLiteral("the answer's length cannot be confirmed (no Content-Length, not chunked): it may have been cut short");
}

// The answer's validators, each only when it can be sent back as it came.
DevicesListValidators validatorsOf(const QNetworkReply& reply)
{
    DevicesListValidators validators;
    const QByteArray etag = reply.rawHeader("ETag").trimmed();
    const QByteArray lastModified = reply.rawHeader("Last-Modified").trimmed();
    if (DevicesListValidators::isUsable(etag))
        validators.etag = etag;
    if (DevicesListValidators::isUsable(lastModified))
        validators.lastModified = lastModified;
    return validators;
}

} // namespace

DevicesListFetch fetchDevicesList(const QUrl& url, qint64 cap, int timeoutMs, const DevicesListValidators& conditions)
{
    DevicesListFetch fetch;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Asked for as it is, so that what arrives is what is read: Qt would otherwise ask for gzip
    // itself and inflate the answer in memory without a bound.
    request.setRawHeader("Accept-Encoding", "identity");
    // The list comes from its own address only; Qt 6 would follow a redirect by default, Qt 5 never.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The validators of the cached list let the server answer an unchanged list with 304 and no body.
    if (DevicesListValidators::isUsable(conditions.etag))
        request.setRawHeader("If-None-Match", conditions.etag);
    if (DevicesListValidators::isUsable(conditions.lastModified))
        request.setRawHeader("If-Modified-Since", conditions.lastModified);
    const bool conditional = !request.rawHeader("If-None-Match").isEmpty() || !request.rawHeader("If-Modified-Since").isEmpty();
    QNetworkReply* reply = manager.get(request);
    // The answer is taken as it arrives, with a bounded read buffer: Qt reads no further ahead of
    // what is taken, so an answer over the cap is never held whole.
    reply->setReadBufferSize(kReadAheadBytes);
    QByteArray& body = fetch.body;
    bool& overCap = fetch.overCap;
    const auto takeOrStop = [reply, cap, &body, &overCap] {
        if (overCap)
            return;
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > cap) {
            overCap = true;
            reply->abort();
            return;
        }
        // The server's length is only a hint; within the cap it saves the copies of a growing buffer.
        const qint64 length = declared.isValid() ? declared.toLongLong() : 0;
        if (length > 0 && length < std::numeric_limits<int>::max() && body.isEmpty())
            body.reserve(int(length));
        body += reply->readAll();
        if (body.size() > cap) {
            overCap = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, takeOrStop);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, takeOrStop);
    QString tlsErrors;
#if QT_CONFIG(ssl)
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [&tlsErrors](const QList<QSslError>& errors) { tlsErrors = DescribeTlsErrors(errors); });
#endif

    // Aborted rather than closed: Qt 5 does not finish a closed reply that still waits for its
    // network session, and the wait would then never end. The timer goes with the reply.
    // A precise timer: a coarse one, Qt's default from 2000 ms on, fires anywhere from 1900 to 2100 ms.
    bool timedOut = false;
    QTimer::singleShot(timeoutMs, Qt::PreciseTimer, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    // Queued, so that a reply that finishes inside an abort above still ends the loop that follows.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    if (!reply->isFinished())
        loop.exec();

    if (!reply->isFinished()) {
        // The host quit while the answer was on its way: what arrived by then is no list.
        fetch.failure = QStringLiteral("the wait ended before the answer was complete");
        reply->abort();
    } else if (timedOut && !overCap) {
        fetch.failure = QStringLiteral("no complete answer within %1 ms").arg(timeoutMs);
    } else if (!overCap) {
        // Over the cap the reply was aborted too, but by the fetch itself, with a record of its own.
        fetch.failure = failureOf(*reply, conditional, tlsErrors);
    }
    fetch.notModified = !overCap && fetch.failure.isEmpty()
                        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 304;
    if (overCap || !fetch.failure.isEmpty() || fetch.notModified) {
        body.clear();
    } else {
        body += reply->readAll();
        fetch.validators = validatorsOf(*reply);
        fetch.failure = lengthFailure(*reply, body.size());
        if (fetch.failure.isEmpty())
            fetch.failure = webPageFailure(*reply, body);
        if (!fetch.failure.isEmpty()) {
            body.clear();
            fetch.validators = {};
        }
    }
    return fetch;
}

} // namespace Zephra::App
