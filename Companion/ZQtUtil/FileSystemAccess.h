#pragma once

#include <QString>

namespace Zephra::Util {

// True when the current user may create a file in the directory: it really creates and removes one.
bool CanCreateFileIn(const QString& directory);

} // namespace Zephra::Util
