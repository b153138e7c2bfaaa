#include "DownloadLimits.h"

#include "OpenglSwitcherConfig.h"

#include <QString>

#include <limits>

namespace Zephra::App {

namespace {

// A QByteArray holds at most 2 GiB.
constexpr qint64 kLargestByteArray = 0x7fffffffLL - 64;

qint64 setting(const char* name, qint64 built)
{
#if OPENGL_SWITCHER_TESTING
    bool ok = false;
    const qint64 fromEnvironment = qEnvironmentVariable(name).toLongLong(&ok);
    if (ok && fromEnvironment >= 0)
        return fromEnvironment;
#else
    Q_UNUSED(name);
#endif
    return built;
}

} // namespace

qint64 maximumModuleBytes()
{
    return qMin(setting("OPENGL_SWITCHER_MAX_MODULE_BYTES", OPENGL_SWITCHER_MAX_MODULE_BYTES), kLargestByteArray);
}

qint64 maximumArchiveBytes()
{
    // Deflate grows incompressible data by at most 5 bytes per 16 KiB block; the headers, a zip64
    // record and an archive comment (at most 64 KiB) fit in the fixed part.
    const qint64 module = maximumModuleBytes();
    return module + module / 3000 + 128 * 1024;
}

qint64 maximumDevicesListBytes()
{
    return qMin(setting("OPENGL_SWITCHER_MAX_DEVICES_LIST_BYTES", OPENGL_SWITCHER_MAX_DEVICES_LIST_BYTES),
                kLargestByteArray);
}

int downloadInactivityLimitMs()
{
    return static_cast<int>(qMin<qint64>(
        setting("OPENGL_SWITCHER_DOWNLOAD_INACTIVITY_MS", OPENGL_SWITCHER_DOWNLOAD_INACTIVITY_MS),
        std::numeric_limits<int>::max()));
}

qint64 downloadFloorBytes()
{
    return setting("OPENGL_SWITCHER_DOWNLOAD_FLOOR_BYTES", OPENGL_SWITCHER_DOWNLOAD_FLOOR_BYTES);
}

int downloadFloorWindowMs()
{
    return static_cast<int>(qMin<qint64>(
        setting("OPENGL_SWITCHER_DOWNLOAD_FLOOR_WINDOW_MS", OPENGL_SWITCHER_DOWNLOAD_FLOOR_WINDOW_MS),
        std::numeric_limits<int>::max()));
}

} // namespace Zephra::App
