#include "DevicesListDownload.h"

#include "DevicesListFetch.h"
#include "DownloadAddresses.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <atomic>

namespace Zephra::App {

// The thread that runs the fetch on itself, so that the network stack's set-up overlaps the probe.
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
        fetchDevicesList(m_fetch, QUrl(devicesListUrl(), QUrl::TolerantMode));
        m_done.store(true);
    }

private:
    QMutex m_mutex;
    std::function<void()> m_cancelReply;  // while the fetch waits for its reply; guarded by m_mutex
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
    Outcome outcome{result.body, result.overCap, result.failure};
    if (interrupted) {
        outcome.body.clear();
        outcome.overCap = false;
        outcome.failure = QStringLiteral("the wait ended before the answer was complete");
    } else if (result.cancelled) {
        outcome.failure = QStringLiteral("no complete answer within %1 ms").arg(timeoutMs);
    }
    return outcome;
}

} // namespace Zephra::App
