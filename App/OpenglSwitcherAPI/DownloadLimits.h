#pragma once

#include <QtGlobal>

namespace Zephra::App {

// Bounds on what a download may cost the host. Each is a CMake cache variable compiled in; builds
// configured with testing on also take the environment variable of the same name.

// OPENGL_SWITCHER_MAX_MODULE_BYTES: the largest module read out of a downloaded archive.
qint64 maximumModuleBytes();

// The largest archive downloaded: the module cap plus what the zip format adds around one member.
qint64 maximumArchiveBytes();

// OPENGL_SWITCHER_MAX_DEVICES_LIST_BYTES: the largest problem device list downloaded or read.
qint64 maximumDevicesListBytes();

// OPENGL_SWITCHER_DOWNLOAD_INACTIVITY_MS: how long the module download may go without a byte.
int downloadInactivityLimitMs();

// OPENGL_SWITCHER_DOWNLOAD_FLOOR_BYTES in every OPENGL_SWITCHER_DOWNLOAD_FLOOR_WINDOW_MS: the least
// progress the module download must make once its headers are in (the rest of the body, when less).
qint64 downloadFloorBytes();
int downloadFloorWindowMs();

} // namespace Zephra::App
