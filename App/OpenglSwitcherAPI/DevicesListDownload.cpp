#include "DevicesListDownload.h"

#include "DevicesListValidatorsFile.h"
#include "LibraryParts.h"
#include "OpenglInitializer.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace Zephra::App {

// The thread that loads the list fetch part and runs the part's fetch on itself, so that both the
// loading and the network stack's set-up overlap the probe.
class DevicesListDownload::Fetch : public QThread
{
public:
    explicit Fetch(qint64 cap)
    {
        m_fetch.cap = cap;
        m_fetch.setCancel = [this](std::function<void()> cancel) {
            QMutexLocker lock(&m_mutex);
            m_cancelReply = std::move(cancel);
            return m_cancelled;
        };
    }

    // Cancels an unfinished request and so ends the fetch; safe from any thread.
    void cancel()
    {
        QMutexLocker lock(&m_mutex);
        m_cancelled = true;
        if (m_cancelReply)
            m_cancelReply();
    }

    bool done() const { return m_done.load(); }
    const DevicesListFetch& result() const { return m_fetch; }

protected:
    void run() override
    {
        // Read here rather than on the GUI thread: a small file and a stat, overlapping the probe too.
        const QString cachePath = devicesListPath();
        FileStamp cacheStamp;
        m_fetch.conditions = validatorsForCache(cachePath, &cacheStamp);
        QString failure;
        if (const ListFetchPart* part = listFetchPart(&failure))
            part->fetchDevicesList(m_fetch);
        else
            m_fetch.failure = QStringLiteral("the library's list fetch part could not be loaded: ") + failure;
        // The server vouched for the cached bytes the validators belong to: those, and no other, are the list.
        if (m_fetch.notModified && !readCacheOfStamp(cachePath, cacheStamp, m_fetch.cap, &m_fetch.body)) {
            m_fetch.notModified = false;
            m_fetch.body.clear();
            m_fetch.failure = QStringLiteral("HTTP 304 Not Modified, but the cached list changed meanwhile");
        }
        m_done.store(true);
    }

private:
    QMutex m_mutex;
    std::function<void()> m_cancelReply;  // while the part's fetch waits for its reply; guarded by m_mutex
    bool m_cancelled = false;             // guarded by m_mutex
    // Written by the fetch's thread before m_done; read by the caller once m_done is seen.
    DevicesListFetch m_fetch;
    std::atomic<bool> m_done{false};
};

DevicesListDownload::DevicesListDownload(qint64 cap) : m_fetch(std::make_unique<Fetch>(cap))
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

    const DevicesListFetch& result = m_fetch->result();
    Outcome outcome{result.body, result.overCap, result.failure, result.validators, result.notModified};
    if (interrupted) {
        outcome.body.clear();
        outcome.overCap = false;
        outcome.notModified = false;
        outcome.failure = QStringLiteral("the wait ended before the answer was complete");
    } else if (result.cancelled) {
        outcome.failure = QStringLiteral("no complete answer within %1 ms").arg(timeoutMs);
    }
    return outcome;
}

} // namespace Zephra::App
