#include "DevicesListDownload.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <limits>

namespace Zephra::App {

namespace {

// How far Qt's network thread may read ahead of what the fetch has taken.
constexpr qint64 kReadAheadBytes = 256 * 1024;

// Why a finished reply is no list; empty when its body is the list. A cancelled reply is left to
// the caller, which knows whether the time limit or the host's quitting cancelled it.
QString failureOf(const QNetworkReply& reply)
{
    // A redirect finishes without an error and carries a body of its own: only a 200 answer is the list.
    const int httpStatus = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (httpStatus == 0 || (httpStatus == 200 && reply.error() != QNetworkReply::NoError))
        return reply.errorString();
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

// The thread that owns the network manager and the reply from the request to the last byte.
class DevicesListDownload::Fetch : public QThread
{
public:
    Fetch(const QUrl& url, qint64 cap) : m_url(url), m_cap(cap) {}

    // Aborts the reply, which cancels an unfinished request and so ends the fetch; safe from any
    // thread. Aborted rather than closed: Qt 5 does not finish a closed reply that still waits for
    // its network session, and the fetch would then never end.
    void cancel()
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        if (m_reply)
            QMetaObject::invokeMethod(m_reply, [reply = m_reply] { reply->abort(); }, Qt::QueuedConnection);
    }

    bool done() const { return m_done.load(); }
    bool cancelled() const { return m_cancelledReply; }
    Outcome& outcome() { return m_outcome; }

protected:
    void run() override
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(m_url);
        // Asked for as it is, so that what arrives is what is read: Qt would otherwise ask for gzip
        // itself and inflate the answer in memory without a bound.
        request.setRawHeader("Accept-Encoding", "identity");
        // The list comes from its own address only; Qt 6 would follow a redirect by default, Qt 5 never.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = manager.get(request);
        // The answer is taken as it arrives, with a bounded read buffer: Qt reads no further ahead of
        // what is taken, so an answer over the cap is never held whole.
        reply->setReadBufferSize(kReadAheadBytes);
        QByteArray& body = m_outcome.body;
        bool& overCap = m_outcome.overCap;
        const qint64 cap = m_cap;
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

        // Queued, so that a reply that finishes inside the abort below still ends the loop that follows.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        {
            QMutexLocker lock(&m_mutex);
            m_reply = reply;
            if (m_cancelled)
                reply->abort();
        }
        if (!reply->isFinished())
            loop.exec();
        {
            QMutexLocker lock(&m_mutex);
            m_reply = nullptr;
        }

        // Over the cap the reply was aborted too, but by the fetch itself, with a record of its own.
        m_cancelledReply = !overCap && reply->error() == QNetworkReply::OperationCanceledError;
        if (!overCap && !m_cancelledReply)
            m_outcome.failure = failureOf(*reply);
        if (overCap || m_cancelledReply || !m_outcome.failure.isEmpty())
            body.clear();
        else
            body += reply->readAll();
        m_done.store(true);
    }

private:
    const QUrl m_url;
    const qint64 m_cap;
    QMutex m_mutex;
    QNetworkReply* m_reply = nullptr;  // while the fetch waits for it; guarded by m_mutex
    bool m_cancelled = false;          // guarded by m_mutex
    // Written by the fetch's thread before m_done; read by the caller once m_done is seen.
    bool m_cancelledReply = false;
    Outcome m_outcome;
    std::atomic<bool> m_done{false};
};

DevicesListDownload::DevicesListDownload(const QUrl& url, qint64 cap) : m_fetch(std::make_unique<Fetch>(url, cap))
{
    m_fetch->setObjectName(QStringLiteral("Problem device list"));
    m_fetch->start();
}

DevicesListDownload::~DevicesListDownload()
{
    m_fetch->cancel();
    m_fetch->wait();
}

DevicesListDownload::Outcome DevicesListDownload::take(int timeoutMs)
{
    // A thread that could not be started sends nothing and never finishes.
    if (!m_fetch->isRunning() && !m_fetch->done()) {
        Outcome outcome;
        outcome.failure = QStringLiteral("the request could not be started");
        return outcome;
    }
    QEventLoop loop;
    QObject::connect(m_fetch.get(), &QThread::finished, &loop, &QEventLoop::quit);
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [this, &timedOut] {
        timedOut = true;
        m_fetch->cancel();
    });
    limit.start(timeoutMs);
    if (!m_fetch->done())
        loop.exec();
    // A host that quit meanwhile ended the wait before the answer was complete: what arrived by
    // then is no list, whatever the fetch still makes of it.
    const bool interrupted = !m_fetch->done() && !timedOut;
    m_fetch->cancel();
    m_fetch->wait();

    Outcome outcome = m_fetch->outcome();
    if (interrupted) {
        outcome.body.clear();
        outcome.overCap = false;
        outcome.failure = QStringLiteral("the wait ended before the answer was complete");
    } else if (m_fetch->cancelled()) {
        outcome.failure = QStringLiteral("no complete answer within %1 ms").arg(timeoutMs);
    }
    return outcome;
}

} // namespace Zephra::App
