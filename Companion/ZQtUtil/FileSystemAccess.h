#pragma once

#include "ZQtUtilExport.h"

#include <QString>

namespace Zephra::Util {

// True when the current user may create a file in the directory: it really creates and removes one.
ZQTUTIL_EXPORT bool CanCreateFileIn(const QString& directory);

#ifdef OPENGL_SWITCHER_TEST_HOOKS
// Test hook: 1 or 0 makes every CanCreateFileIn answer true or false (so a test run as root can see a
// directory it may not write to); -1, the default, asks the file system.
ZQTUTIL_EXPORT void SetCanCreateFileInOverride(int answer);
#endif

} // namespace Zephra::Util
