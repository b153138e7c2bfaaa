#pragma once

#include "SwitcherFiles.h"

#include <vector>

namespace OpenglSwitcher {

// Carries out one run on the program's own directory and returns the process exit code. startedAs
// is the path the program was started as (argv[0]).
int runSwitcher(const NativeString& startedAs, const std::vector<NativeString>& arguments);

} // namespace OpenglSwitcher
