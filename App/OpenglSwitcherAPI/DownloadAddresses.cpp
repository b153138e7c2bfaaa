#include "DownloadAddresses.h"

#include "LogRecords.h"
#include "OpenglSwitcherConfig.h"
#include "platform/Names.h"

#include <InternetConnection.h>

#include <QtNetwork/qtnetworkglobal.h>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

namespace Zephra::App {

namespace {

const QString kDevicesListUrl = DownloadServer() + QLatin1String(Names::DevicesListPath);
const QString kSoftwareModuleUrl = DownloadServer() + QLatin1String(Names::ArchivePath);

} // namespace

const QString& devicesListUrl()
{
    return kDevicesListUrl;
}

const QString& softwareModuleUrl()
{
    return kSoftwareModuleUrl;
}

bool downloadServerReachable()
{
    if (!DownloadServer().startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        return true;
#if QT_CONFIG(ssl)
    bool tls = QSslSocket::supportsSsl();
#else
    bool tls = false;
#endif
#if OPENGL_SWITCHER_TESTING
    // Stands for a Qt built without TLS, which a test cannot otherwise have beside one with it.
    tls = tls && !qEnvironmentVariableIsSet("OPENGL_SWITCHER_TEST_NO_TLS");
#endif
    static bool warned = false;
    if (!tls && !warned) {
        warned = true;
        OSA_LOG(LogRecords::NoTlsForServer)
            << "The download server " << DownloadServer().toStdString()
            << " is https, but this Qt cannot speak TLS: neither the problem device list nor the software module can be downloaded";
    }
    return tls;
}

} // namespace Zephra::App
