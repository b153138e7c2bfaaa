#pragma once

#include <QString>

namespace Zephra::App {

// Both are built when the library is loaded, from the download server that the connection test
// uses too (DownloadServer() of ZephraHostKit).

// "<server>/dl/support/DevicesList"
const QString& devicesListUrl();

// "<server>/dl/support/opengl32software_win64.zip"
const QString& softwareModuleUrl();

// False when the server is https and this Qt cannot speak TLS; the first such answer in a process
// writes a WARNING record, so that a build shipped without TLS says why nothing downloads.
bool downloadServerReachable();

} // namespace Zephra::App
