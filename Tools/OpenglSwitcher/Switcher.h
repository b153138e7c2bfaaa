#pragma once

#include "SwitcherFiles.h"

#include <vector>

namespace OpenglSwitcher {

// Carries out one run on the program's own directory and returns the process exit code.
int runSwitcher(const std::vector<NativeString>& arguments);

} // namespace OpenglSwitcher
