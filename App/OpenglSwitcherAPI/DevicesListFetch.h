#pragma once

#include "DevicesListValidators.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Zephra::App {

// What came of one fetch of the problem device list.
struct DevicesListFetch
{
    QByteArray body;       // the list; empty unless the answer was a whole 200 answer within the cap
    bool overCap = false;  // the answer was refused at the cap, as it streamed
    QString failure;       // why there is no list, for the log; empty with a list or over the cap
    DevicesListValidators validators;  // those of a 200 answer, to be kept with the list
    bool notModified = false;          // a 304 answer to the conditions: the cached list still holds
};

// Fetches the list from url on the calling (GUI) thread, waiting in a local event loop that
// processes the host's events meanwhile, with a network manager of its own: a GET asking for the
// bytes as they are, no redirect followed, an answer over cap bytes refused as it streams, and a
// reply still unfinished timeoutMs after the request aborted. The wait also ends when the host
// quits; the answer is then no list. The cached list's validators, as conditions, make it a
// conditional request.
DevicesListFetch fetchDevicesList(const QUrl& url, qint64 cap, int timeoutMs, const DevicesListValidators& conditions);

} // namespace Zephra::App
