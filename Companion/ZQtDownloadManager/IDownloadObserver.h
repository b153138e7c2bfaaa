#pragma once

#include <QUrl>
#include <QtGlobal>

namespace Zephra::Util {

// Receives the raw progress of a download: bytes so far and the total (-1 when unknown).
class IDownloadObserver
{
public:
    virtual ~IDownloadObserver() = default;
    virtual void Update(const QUrl& url, qint64 bytesReceived, qint64 bytesTotal) = 0;
};

} // namespace Zephra::Util
