#include "DownloadManager.h"

#include "DownloadFolder.h"
#include "FileBeside.h"

#include <TlsErrors.h>

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#if QT_CONFIG(ssl)
#include <QSslError>
#endif

#include <algorithm>

namespace Zephra::Util {

namespace {

// Bounds what the network layer holds for us; the body goes to disk as it arrives.
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;
// The count is raised before it is compared, so the tenth redirect is followed and the eleventh
// ends the transfer.
constexpr int kMaximumRedirects = 10;

int defaultPort(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// A reply with no status yet reads as 0 and counts as no success.
bool isSuccessStatus(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(defaultPort(a)) == b.port(defaultPort(b));
}

// Takes what follows the last slash: /a/b.zip gives "b.zip", while /a/ gives nothing and falls
// back to "download". The dot names would point at the folder itself or its parent.
QString fileNameOf(const QUrl& url)
{
    const QString name = QFileInfo(url.path()).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("download");
    return name;
}

// tlsErrors: the certificate errors of the reply's handshake, described, or empty.
QString describeFailure(int status, const QNetworkReply* reply, const QString& tlsErrors)
{
    const int httpStatus = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    switch (status) {
    case DownloadManager::HttpError:
        return QStringLiteral("HTTP %1 %2")
            .arg(httpStatus)
            .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
            .trimmed();
    case DownloadManager::NetworkError:
        // Without a reply error there is nothing to describe; onFinished() passes its own text
        // when the byte count is what failed.
        if (!reply || reply->error() == QNetworkReply::NoError)
            return QString();
        // Every refused certificate reads "SSL handshake failed"; the errors say which and why.
        return tlsErrors.isEmpty() ? reply->errorString() : reply->errorString() + QStringLiteral(": ") + tlsErrors;
    case DownloadManager::Cancelled:
        return QStringLiteral("cancelled");
    case DownloadManager::WriteFailed:
        return QStringLiteral("the file could not be written");
    case DownloadManager::TooLarge:
        return QStringLiteral("larger than the size limit");
    case DownloadManager::TimedOut:
        return QStringLiteral("nothing arrived within the inactivity limit");
    default:
        return QString();
    }
}

} // namespace

struct DownloadManager::Transfer
{
    QUrl url;
    QString target;
    std::unique_ptr<QTemporaryFile> file;
    QNetworkReply* reply = nullptr;
    int presetStatus = Success;  // a failure decided before the reply finished
    qint64 written = 0;
    int redirects = 0;
    qint64 sizeLimit = 0;
    QTimer* idle = nullptr;  // restarted by every sign of life of the reply
    QTimer* floor = nullptr; // the progress floor's window, from the headers on
    qint64 writtenAtWindowStart = 0;
    QString presetError;     // what the preset failure was, when its status alone does not say it
    QString tlsErrors;       // what the handshake of the current reply refused, described
};

DownloadManager::DownloadManager(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

DownloadManager::~DownloadManager()
{
    // Nothing is signalled from here: whoever listens may be going away too.
    for (auto& transfer : m_transfers) {
        // Disconnecting comes first because abort() emits finished, and onFinished() would then
        // erase from m_transfers while this loop walks it.
        if (transfer->reply) {
            transfer->reply->disconnect(this);
            transfer->reply->abort();
            delete transfer->reply;
        }
    }
    m_transfers.clear();
}

void DownloadManager::Download(const QUrl& url, const QString& destination)
{
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        completeLater(NetworkError, url, QString(), QStringLiteral("not an http or https address"));
        return;
    }
    QString target = destination;
    if (target.isEmpty()) {
        const QString folder = PrivateTransferFolder();
        if (folder.isEmpty()) {
            completeLater(WriteFailed, url, QString(), QStringLiteral("no private download folder"));
            return;
        }
        target = QDir(folder).filePath(fileNameOf(url));
    }
    startTransfer(url, QFileInfo(target).absoluteFilePath());
}

void DownloadManager::startTransfer(const QUrl& url, const QString& target)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->url = url;
    transfer->target = target;
    // Renamed into place only when the body is complete, so a half download never carries the final name.
    transfer->file = CreateFileBeside(target);
    if (!transfer->file) {
        completeLater(WriteFailed, url, QString(), QStringLiteral("no file could be created beside ") + target);
        return;
    }

    transfer->sizeLimit = m_sizeLimit;
    Transfer* raw = transfer.get();
    if (m_inactivityLimitMs > 0) {
        raw->idle = new QTimer(this);
        raw->idle->setSingleShot(true);
        raw->idle->setInterval(m_inactivityLimitMs);
        connect(raw->idle, &QTimer::timeout, this, [this, raw] {
            raw->presetError = QStringLiteral("nothing arrived for %1 ms").arg(m_inactivityLimitMs);
            failNow(raw, TimedOut);
        });
    }
    if (m_floorBytes > 0 && m_floorWindowMs > 0) {
        raw->floor = new QTimer(this);
        raw->floor->setInterval(m_floorWindowMs);
        // Exact, so that a window means the same on every machine.
        raw->floor->setTimerType(Qt::PreciseTimer);
        connect(raw->floor, &QTimer::timeout, this, [this, raw] { onFloorWindow(raw); });
    }
    m_transfers.push_back(std::move(transfer));
    sendRequest(raw, url);
}

void DownloadManager::onFloorWindow(Transfer* transfer)
{
    qint64 needed = m_floorBytes;
    // The last window of a declared body needs only what is left of it.
    const QVariant length = transfer->reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        needed = qMin(needed, length.toLongLong() - transfer->written);
    const qint64 arrived = transfer->written - transfer->writtenAtWindowStart;
    transfer->writtenAtWindowStart = transfer->written;
    if (arrived >= needed || transfer->presetStatus != Success)
        return;
    transfer->presetError = QStringLiteral("fewer than %1 bytes arrived in %2 ms").arg(needed).arg(m_floorWindowMs);
    failNow(transfer, TimedOut);
}

void DownloadManager::sendRequest(Transfer* transfer, const QUrl& url)
{
    // Redirects are followed here with a fresh reply each: Qt's own following can leave the
    // redirect's headers in the final reply, its Content-Length among them.
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Asked for as it is: Qt would otherwise ask for gzip itself and inflate the answer in memory
    // without a bound, and what is downloaded here is compressed already.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = m_network->get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    transfer->reply = reply;
    if (transfer->idle)
        transfer->idle->start();
    // The wait for the headers is the inactivity limit's: the floor counts from the headers on.
    if (transfer->floor)
        transfer->floor->stop();

    connect(reply, &QNetworkReply::metaDataChanged, this, [this, transfer] { onMetaData(transfer); });
    connect(reply, &QNetworkReply::readyRead, this, [this, transfer] { onReadyRead(transfer); });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, transfer](qint64 received, qint64 total) {
        if (isSuccessStatus(transfer->reply))
            Update(transfer->url, received, total);
    });
    connect(reply, &QNetworkReply::finished, this, [this, transfer] { onFinished(transfer); });
    transfer->tlsErrors.clear();
#if QT_CONFIG(ssl)
    // Not ignored: the reply then fails its handshake, and these errors are the reason.
    connect(reply, &QNetworkReply::sslErrors, this,
            [transfer](const QList<QSslError>& errors) { transfer->tlsErrors = App::DescribeTlsErrors(errors); });
#endif
}

void DownloadManager::Update(const QUrl& url, qint64 bytesReceived, qint64 bytesTotal)
{
    // The total is -1 when the server gives no length, and then no fraction can be formed. With
    // 512 of 2048 bytes the signal carries 0.25.
    if (bytesTotal <= 0)
        return;
    const double fraction = std::clamp(static_cast<double>(bytesReceived) / static_cast<double>(bytesTotal), 0.0, 1.0);
    emit Progress(fraction, url);
}

// The status is set before the abort because onFinished() runs inside abort() and reads it, so the
// outcome is, say, TimedOut and not the reply's own cancellation error. The transfer is gone when
// abort() returns. On a reply that has already finished only the status is set, and onFinished()
// picks it up.
void DownloadManager::failNow(Transfer* transfer, int status)
{
    transfer->presetStatus = status;
    // Aborting finishes the reply at once, and its finish ends the transfer.
    if (!transfer->reply->isFinished())
        transfer->reply->abort();
}

void DownloadManager::onMetaData(Transfer* transfer)
{
    if (transfer->idle)
        transfer->idle->start();
    if (transfer->floor && !transfer->floor->isActive()) {
        transfer->writtenAtWindowStart = transfer->written;
        transfer->floor->start();
    }
    const QVariant length = transfer->reply->header(QNetworkRequest::ContentLengthHeader);
    if (transfer->sizeLimit > 0 && isSuccessStatus(transfer->reply) && length.isValid()
        && length.toLongLong() > transfer->sizeLimit)
        failNow(transfer, TooLarge);
}

void DownloadManager::onReadyRead(Transfer* transfer)
{
    QNetworkReply* reply = transfer->reply;
    if (transfer->idle)
        transfer->idle->start();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Read before the status is looked at: the read buffer is bounded, so an unwanted body left in
    // it would stall the reply.
    const QByteArray chunk = reply->readAll();
    if (httpStatus != 0 && (httpStatus < 200 || httpStatus >= 300))
        return;
    if (transfer->presetStatus != Success)
        return;
    // Covers servers that announce no length. With a limit of 1000 and 900 bytes written, a chunk
    // of 200 ends the transfer and none of it is written.
    if (transfer->sizeLimit > 0 && transfer->written + chunk.size() > transfer->sizeLimit) {
        failNow(transfer, TooLarge);
        return;
    }
    if (transfer->file->write(chunk) != chunk.size()) {
        // Set before the abort for the same reason as in failNow(); the transfer must not be
        // touched afterwards.
        transfer->presetStatus = WriteFailed;
        if (!reply->isFinished())
            reply->abort();
        return;
    }
    transfer->written += chunk.size();
}

// Returns true when the transfer has been dealt with, either ended or sent on, so the caller must
// leave it alone. False means the answer named no target, and onFinished() then reports it as an
// HTTP error.
bool DownloadManager::followRedirect(Transfer* transfer)
{
    QNetworkReply* reply = transfer->reply;
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (!target.isValid())
        return false;
    // A relative target is resolved against the current hop, but the origin is compared with the
    // first address, so a chain cannot drift away step by step.
    const QUrl resolved = reply->url().resolved(target.toUrl());
    if (!sameOrigin(resolved, transfer->url)) {
        finish(transfer, RedirectRefused, QStringLiteral("redirect to another origin refused: ") + resolved.toString());
        return true;
    }
    if (++transfer->redirects > kMaximumRedirects) {
        finish(transfer, NetworkError, QStringLiteral("more than %1 redirects").arg(kMaximumRedirects));
        return true;
    }
    // The old reply is still emitting finished here, so it is cut off and deleted later, not at
    // once.
    reply->disconnect(this);
    reply->deleteLater();
    // The next answer starts from an empty file and a zero count, which the size limit and the
    // length check rely on.
    transfer->file->resize(0);
    transfer->file->seek(0);
    transfer->written = 0;
    sendRequest(transfer, resolved);
    return true;
}

void DownloadManager::onFinished(Transfer* transfer)
{
    QNetworkReply* reply = transfer->reply;
    if (transfer->presetStatus == Success && reply->bytesAvailable() > 0)
        onReadyRead(transfer);
    if (transfer->presetStatus != Success) {
        finish(transfer, transfer->presetStatus, transfer->presetError);
        return;
    }
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        finish(transfer, httpStatus >= 400 ? HttpError : NetworkError);
        return;
    }
    if (httpStatus >= 300 && httpStatus < 400 && followRedirect(transfer))
        return;
    if (httpStatus < 200 || httpStatus >= 300) {
        finish(transfer, HttpError);
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != transfer->written) {
        finish(transfer, NetworkError,
               QStringLiteral("%1 of %2 bytes received").arg(transfer->written).arg(length.toLongLong()));
        return;
    }
    finish(transfer, Success);
}

void DownloadManager::finish(Transfer* transfer, int status, const QString& error)
{
    QString path;
    QString failure = error;
    if (status == Success) {
        if (PutInPlace(std::move(transfer->file), transfer->target)) {
            path = transfer->target;
        } else {
            status = WriteFailed;
            failure = QStringLiteral("the file could not be put in place as ") + transfer->target;
        }
    }
    if (status != Success && failure.isEmpty())
        failure = describeFailure(status, transfer->reply, transfer->tlsErrors);
    const QUrl url = transfer->url;
    if (transfer->idle) {
        transfer->idle->stop();
        transfer->idle->deleteLater();
    }
    if (transfer->floor) {
        transfer->floor->stop();
        transfer->floor->deleteLater();
    }
    transfer->reply->disconnect(this);
    transfer->reply->deleteLater();
    const auto found = std::find_if(m_transfers.begin(), m_transfers.end(),
                                    [transfer](const auto& item) { return item.get() == transfer; });
    if (found != m_transfers.end())
        m_transfers.erase(found);
    completeLater(status, url, path, failure);
}

void DownloadManager::Cancel(const QUrl& url)
{
    // Collected first because finish() erases from m_transfers, which would upset a loop over it.
    // Two downloads of the same address are both cancelled.
    std::vector<Transfer*> matching;
    for (const auto& transfer : m_transfers) {
        if (transfer->url == url)
            matching.push_back(transfer.get());
    }
    for (Transfer* transfer : matching) {
        transfer->presetStatus = Cancelled;
        // Disconnected so that abort() does not reach onFinished(), which would end the transfer
        // before the finish() call below.
        transfer->reply->disconnect(this);
        transfer->reply->abort();
        finish(transfer, Cancelled);
    }
}

// Turns false as soon as finish() erases the last transfer, which is before its queued
// DownloadComplete is delivered. A download refused at the start never makes it true.
bool DownloadManager::IsBusy() const
{
    return !m_transfers.empty();
}

QString DownloadManager::ErrorString() const
{
    return m_errorString;
}

void DownloadManager::SetSizeLimit(qint64 bytes)
{
    // A negative value becomes 0, which means no limit.
    m_sizeLimit = qMax<qint64>(0, bytes);
}

// Limits the silence between signs of life, not the total time. The value is read when a transfer
// starts, and 0 or less gives it no timer.
void DownloadManager::SetInactivityLimit(int milliseconds)
{
    m_inactivityLimitMs = qMax(0, milliseconds);
}

void DownloadManager::SetProgressFloor(qint64 bytes, int windowMs)
{
    m_floorBytes = qMax<qint64>(0, bytes);
    m_floorWindowMs = qMax(0, windowMs);
}

void DownloadManager::completeLater(int status, const QUrl& url, const QString& path, const QString& error)
{
    // Queued even when the outcome is known now, so that a caller which starts a modal wait right
    // after Download() or Cancel() always sees the completion inside that wait.
    QMetaObject::invokeMethod(
        this,
        [this, status, url, path, error] {
            // Set just before the signal, so a slot that calls ErrorString() reads the text of
            // this completion; a success clears it.
            m_errorString = error;
            emit DownloadComplete(status, url, path);
        },
        Qt::QueuedConnection);
}

} // namespace Zephra::Util
