#pragma once

#include "ZephraHostKitExport.h"

#include <QString>

namespace Zephra::App {

// The download server (scheme and host, no trailing slash): OPENGL_SWITCHER_DOWNLOAD_SERVER from
// the environment as it was when this library was loaded, else the built-in server. It is read
// once, so the download addresses and the connection test, which both take it from here, always
// agree, whatever a host sets in its environment later.
ZEPHRAHOSTKIT_EXPORT const QString& DownloadServer();

// True when the probe target (by default the download server) accepts a TCP connection within
// about 1.5 s. Runs a short local event loop on the calling thread.
ZEPHRAHOSTKIT_EXPORT bool IsInternetConnectionAvailable();

// Why the last IsInternetConnectionAvailable() found no connection: the host and port it tried and
// the error; empty after a connection or a test hook's answer.
ZEPHRAHOSTKIT_EXPORT QString LastConnectivityProbeFailure();

// Sets the host and port that IsInternetConnectionAvailable() connects to. An empty host goes back
// to the default, the host and port of DownloadServer().
ZEPHRAHOSTKIT_EXPORT void SetConnectivityProbeTarget(const QString& host, quint16 port);

#ifdef OPENGL_SWITCHER_TEST_HOOKS
enum class ConnectivityOverride { None, ForceAvailable, ForceUnavailable };

// Test hook: makes IsInternetConnectionAvailable() answer without probing.
ZEPHRAHOSTKIT_EXPORT void SetConnectivityOverride(ConnectivityOverride override);
#endif

} // namespace Zephra::App
