#include "DownloadAddresses.h"

#include "OpenglSwitcherConfig.h"

#include <cstdlib>

namespace Zephra::App {

namespace {

QString readServer()
{
    const char* fromEnvironment = std::getenv("OPENGL_SWITCHER_DOWNLOAD_SERVER");
    QString server = QString::fromUtf8(fromEnvironment && *fromEnvironment ? fromEnvironment
                                                                           : OPENGL_SWITCHER_DEFAULT_SERVER);
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server;
}

const QString kServer = readServer();
const QString kDevicesListUrl = kServer + QStringLiteral("/dl/support/DevicesList");
const QString kSoftwareModuleUrl = kServer + QStringLiteral("/dl/support/opengl32software_win64.zip");

} // namespace

const QString& downloadServer()
{
    return kServer;
}

const QString& devicesListUrl()
{
    return kDevicesListUrl;
}

const QString& softwareModuleUrl()
{
    return kSoftwareModuleUrl;
}

} // namespace Zephra::App
