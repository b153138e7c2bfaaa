/*
 * Tests connectivity by opening a TCP connection to a configured host and port, or to those of the
 * download server, and dropping it at once. The server address is read once and shared by the
 * default target and outside callers. Each probe that runs replaces the stored failure text, which
 * can be fetched afterwards.
 */
#include "InternetConnection.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace Zephra::App {

namespace {

constexpr int kProbeTimeoutMs = 1500;

// An empty host selects the default target, and g_probePort is then ignored.
QString g_probeHost;
quint16 g_probePort = 0;
QString g_lastFailure;
#ifdef OPENGL_SWITCHER_TEST_HOOKS
ConnectivityOverride g_override = ConnectivityOverride::None;
#endif

struct ProbeTarget
{
    QString host;
    quint16 port = 0;
};

QString readDownloadServer()
{
    QString server = qEnvironmentVariable("OPENGL_SWITCHER_DOWNLOAD_SERVER");
    if (server.isEmpty())
        server = QStringLiteral(ZEPHRA_HOSTKIT_DEFAULT_SERVER);
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

// Taken when the library is loaded rather than at the first call, so that no user of it sees a
// value that the environment was given afterwards.
const QString& g_serverAtLoad = DownloadServer();

ProbeTarget defaultTarget()
{
    const QUrl url(g_serverAtLoad);
    const int defaultPort = url.scheme() == QLatin1String("http") ? 80 : 443;
    return {url.host(), static_cast<quint16>(url.port(defaultPort))};
}

} // namespace

const QString& DownloadServer()
{
    // Initialised on the first call, which g_serverAtLoad makes during static initialisation;
    // later calls return the same string.
    static const QString server = readDownloadServer();
    return server;
}

void SetConnectivityProbeTarget(const QString& host, quint16 port)
{
    g_probeHost = host;
    g_probePort = port;
}

#ifdef OPENGL_SWITCHER_TEST_HOOKS
void SetConnectivityOverride(ConnectivityOverride override)
{
    g_override = override;
}
#endif

bool IsInternetConnectionAvailable()
{
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    if (g_override != ConnectivityOverride::None)
        return g_override == ConnectivityOverride::ForceAvailable;
#endif

    const ProbeTarget target = g_probeHost.isEmpty() ? defaultTarget() : ProbeTarget{g_probeHost, g_probePort};
    g_lastFailure.clear();
    if (target.host.isEmpty() || target.port == 0) {
        g_lastFailure = QStringLiteral("no host and port in the download server \"%1\"").arg(g_serverAtLoad);
        return false;
    }

    // waitForConnected() would block without limit in the host name lookup, so a local loop with
    // its own timer bounds the whole probe.
    QTcpSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool connected = false;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        connected = true;
        loop.quit();
    });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(kProbeTimeoutMs);
    socket.connectToHost(target.host, target.port);
    // A connection attempt that has already failed must not enter the loop: its quit() came too
    // early to count, and only the timer would end the wait. User input is held back meanwhile,
    // but other events still run.
    if (socket.state() != QAbstractSocket::UnconnectedState && !connected)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!connected) {
        // UnknownSocketError is the socket's initial value, so here it means that no error was
        // reported and the timer ended the wait.
        const QString why = socket.error() == QAbstractSocket::UnknownSocketError
                                ? QStringLiteral("no connection within %1 ms").arg(kProbeTimeoutMs)
                                : socket.errorString();
        g_lastFailure = QStringLiteral("%1:%2: %3").arg(target.host).arg(target.port).arg(why);
    }
    socket.abort();
    return connected;
}

QString LastConnectivityProbeFailure()
{
    return g_lastFailure;
}

} // namespace Zephra::App
