#pragma once

#include <QString>

namespace Zephra::App {

// Both are built when the library is loaded, from the download server that the connection test
// uses too (DownloadServer() of ZephraHostKit).

// "<server>/dl/support/DevicesList"
const QString& devicesListUrl();

// "<server>/dl/support/opengl32software_win64.zip"
const QString& softwareModuleUrl();

} // namespace Zephra::App
