#pragma once

#include "ZQtDownloadManagerExport.h"

#include "IDownloadObserver.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace Zephra::Util {

// Downloads files over HTTP(S) to disk, one reply per Download() call. Every Download() ends with
// exactly one DownloadComplete, always delivered from the event loop after Download() returned.
class ZQTDOWNLOADMANAGER_EXPORT DownloadManager : public QObject, public IDownloadObserver
{
    Q_OBJECT
public:
    enum Status {
        Success = 0,
        NetworkError = 1,
        HttpError = 2,
        Cancelled = 3,
        WriteFailed = 4,
        RedirectRefused = 5,
        TooLarge = 6,   // the body is, or says it is, larger than the size limit
        TimedOut = 7,   // nothing arrived for the inactivity limit, or too little for the progress floor
    };

    explicit DownloadManager(QObject* parent = nullptr);
    ~DownloadManager() override;

    // Starts the download and returns at once. An empty destination saves the file under the URL's
    // file name in this process's folder inside a folder private to the user (PrivateTransferFolder),
    // clearing first what ended runs left there; otherwise destination is the full file path.
    void Download(const QUrl& url, const QString& destination);

    // Stops every running download of this URL; each still ends with DownloadComplete (Cancelled).
    void Cancel(const QUrl& url);

    bool IsBusy() const;

    // What went wrong in the download whose DownloadComplete is being delivered (or was delivered
    // last), for a log: for example "HTTP 404 Not Found" or "Connection refused". Empty after a success.
    QString ErrorString() const;

    // Bounds for the downloads started after the call; 0 means none. A body larger than the size
    // limit (declared or written) fails the download, and so does a server that sends nothing for
    // the inactivity limit, before its headers or in the middle of the body.
    void SetSizeLimit(qint64 bytes);
    void SetInactivityLimit(int milliseconds);
    // A floor on progress for the downloads started after the call: once the headers are in, a body
    // that brings fewer than bytes in any windowMs (or less than what is left of a declared length)
    // fails as TimedOut. A server that trickles a byte now and then never meets the inactivity limit.
    // 0 for either means no floor.
    void SetProgressFloor(qint64 bytes, int windowMs);

    // Turns a raw byte count into a Progress signal when the total is known.
    void Update(const QUrl& url, qint64 bytesReceived, qint64 bytesTotal) override;

signals:
    void Progress(double fraction, const QUrl& url);
    void DownloadComplete(int status, const QUrl& url, const QString& path);

private:
    struct Transfer;

    void startTransfer(const QUrl& url, const QString& target);
    void sendRequest(Transfer* transfer, const QUrl& url);
    void onReadyRead(Transfer* transfer);
    void onMetaData(Transfer* transfer);
    void onFloorWindow(Transfer* transfer);
    void failNow(Transfer* transfer, int status);
    // True when the finished reply was a redirect and has been dealt with (followed or refused).
    bool followRedirect(Transfer* transfer);
    void onFinished(Transfer* transfer);
    // error: what went wrong, when the status alone does not say it; else it is taken from the reply.
    void finish(Transfer* transfer, int status, const QString& error = QString());
    void completeLater(int status, const QUrl& url, const QString& path, const QString& error);

    QNetworkAccessManager* m_network;
    qint64 m_sizeLimit = 0;
    int m_inactivityLimitMs = 0;
    qint64 m_floorBytes = 0;
    int m_floorWindowMs = 0;
    std::vector<std::unique_ptr<Transfer>> m_transfers;
    QString m_errorString;
};

} // namespace Zephra::Util
