#pragma once

#include "DevicesListValidators.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Zephra::App {

// One fetch of the problem device list, on a thread of its own from the moment it is made. A strict
// start makes it before the probe and takes the answer where the check needs the list: the network
// stack's set-up (Qt 5 loads its bearer plugins there) and the server's answer then run while the
// first OpenGL context is made instead of after it.
class DevicesListDownload
{
public:
    // What came of the fetch.
    struct Outcome
    {
        // The list: a whole 200 answer within the cap, or the cached list that a 304 vouched for.
        QByteArray body;
        bool overCap = false;
        QString failure;   // why there is no list, for the log; empty with a list or over the cap
        DevicesListValidators validators;  // of a 200 answer, to be kept with the list
        bool notModified = false;          // body is the cache's own bytes, which the server vouched for
    };

    // Sends the request now, from the list fetch part (loaded on the fetch's thread the first time):
    // a GET asking for the bytes as they are, no redirect followed, an answer over cap bytes
    // refused as it streams. The cached list's validators, when they belong to it, make it a
    // conditional request.
    explicit DevicesListDownload(qint64 cap);
    // Cancels a fetch that is still running and waits for its thread.
    ~DevicesListDownload();

    DevicesListDownload(const DevicesListDownload&) = delete;
    DevicesListDownload& operator=(const DevicesListDownload&) = delete;

    // Waits for the answer at most timeoutMs from now, in a local event loop of the calling (GUI)
    // thread that processes the host's events meanwhile. A fetch still running then is cancelled.
    // The wait also ends when the host quits; the answer is then no list.
    Outcome take(int timeoutMs);

private:
    class Fetch;
    std::unique_ptr<Fetch> m_fetch;
};

} // namespace Zephra::App
