#include "DevicesListFetch.h"

#include <TlsErrors.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#if QT_CONFIG(ssl)
#include <QSslError>
#endif

#include <limits>

namespace Zephra::App {

namespace {

// How far Qt's network thread may read ahead of what the fetch has taken.
constexpr qint64 kReadAheadBytes = 256 * 1024;

// Why a finished reply is no list; empty when its body is the list. A cancelled reply is left to
// the caller, which knows whether the time limit or the host's quitting cancelled it. tlsErrors
// describes the certificate errors of a refused handshake, which Qt's own text leaves out.
QString failureOf(const QNetworkReply& reply, const QString& tlsErrors)
{
    // A redirect finishes without an error and carries a body of its own: only a 200 answer is the list.
    const int httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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

} // namespace

void fetchDevicesList(DevicesListFetch& fetch, const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Asked for as it is, so that what arrives is what is read: Qt would otherwise ask for gzip
    // itself and inflate the answer in memory without a bound.
    request.setRawHeader("Accept-Encoding", "identity");
    // The list comes from its own address only; Qt 6 would follow a redirect by default, Qt 5 never.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    // The answer is taken as it arrives, with a bounded read buffer: Qt reads no further ahead of
    // what is taken, so an answer over the cap is never held whole.
    reply->setReadBufferSize(kReadAheadBytes);
    QByteArray& body = fetch.body;
    bool& overCap = fetch.overCap;
    const qint64 cap = fetch.cap;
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

    // Queued, so that a reply that finishes inside the abort below still ends the loop that follows.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // Aborted rather than closed: Qt 5 does not finish a closed reply that still waits for its
    // network session, and the fetch would then never end.
    const bool cancelledAlready = fetch.setCancel([reply] {
        QMetaObject::invokeMethod(reply, [reply] { reply->abort(); }, Qt::QueuedConnection);
    });
    // Taken back before the reply goes, however this function is left.
    struct CancelHandedOut
    {
        DevicesListFetch& fetch;
        ~CancelHandedOut() { fetch.setCancel({}); }
    } takenBack{fetch};
    if (cancelledAlready)
        reply->abort();
    if (!reply->isFinished())
        loop.exec();

    // Over the cap the reply was aborted too, but by the fetch itself, with a record of its own.
    fetch.cancelled = !overCap && reply->error() == QNetworkReply::OperationCanceledError;
    if (!overCap && !fetch.cancelled)
        fetch.failure = failureOf(*reply, tlsErrors);
    if (overCap || fetch.cancelled || !fetch.failure.isEmpty())
        body.clear();
    else
        body += reply->readAll();
}

} // namespace Zephra::App
