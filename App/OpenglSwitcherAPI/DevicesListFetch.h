#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

namespace Zephra::App {

// One fetch of the problem device list, run on the calling thread.
struct DevicesListFetch
{
    qint64 cap = 0;  // an answer over this many bytes is refused as it streams
    // Handed the reply's cancel (callable from any thread; it only posts the cancel and returns) once
    // the request is out, and an empty function before the reply goes; true when the fetch was
    // cancelled already.
    std::function<bool(std::function<void()>)> setCancel;

    // What came of it, written by the fetch before it returns.
    QByteArray body;        // the list; empty unless the answer was a whole 200 answer within the cap
    bool overCap = false;
    bool cancelled = false; // the reply was cancelled through setCancel's function
    QString failure;        // why there is no list, for the log; empty with a list, over the cap or cancelled
};

// Fetches the list from url on this thread, with a network manager of its own that lives as long as
// the fetch: a GET asking for the bytes as they are, no redirect followed, an answer over the cap
// refused as it streams.
void fetchDevicesList(DevicesListFetch& fetch, const QUrl& url);

} // namespace Zephra::App
