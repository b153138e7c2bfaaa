#pragma once

// Windows-only parts of the platform layer that tests look into.

#include "platform/Platform.h"

#include <windows.h>
#include <shellapi.h>

namespace Zephra::App::Platform {

// Fills the record ShellExecuteExW starts the program from; it points into the request, which
// must outlive it.
void fillLaunchRecord(const LaunchRequest& request, SHELLEXECUTEINFOW& record);

} // namespace Zephra::App::Platform
