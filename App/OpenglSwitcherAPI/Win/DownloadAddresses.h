#pragma once

#include <QString>

namespace Zephra::App {

// The download server (scheme and host): the build's default, or OPENGL_SWITCHER_DOWNLOAD_SERVER
// from the environment, read once when the library is loaded.
const QString& downloadServer();

// "<server>/dl/support/DevicesList"
const QString& devicesListUrl();

// "<server>/dl/support/opengl32software_win64.zip"
const QString& softwareModuleUrl();

} // namespace Zephra::App
