/*
 * Joins the download server's address with two fixed paths during static initialization; another
 * file's static initializer could read the strings before they are built.
 */
#include "DownloadAddresses.h"

#include <InternetConnection.h>

namespace Zephra::App {

namespace {

const QString kDevicesListUrl = DownloadServer() + QStringLiteral("/dl/support/DevicesList");
const QString kSoftwareModuleUrl = DownloadServer() + QStringLiteral("/dl/support/opengl32software_win64.zip");

} // namespace

const QString& devicesListUrl()
{
    return kDevicesListUrl;
}

const QString& softwareModuleUrl()
{
    return kSoftwareModuleUrl;
}

} // namespace Zephra::App
