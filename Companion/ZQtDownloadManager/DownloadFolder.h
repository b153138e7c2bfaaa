#pragma once

#include "ZQtDownloadManagerExport.h"

#include <QString>

namespace Zephra::Util {

// The folder downloads go to when the caller names none: a subfolder of the user's cache location,
// created owner-only. Empty when it cannot be made, or when what is there is a link, belongs to
// someone else or is open to others.
ZQTDOWNLOADMANAGER_EXPORT QString PrivateDownloadFolder();

// True when the path is a real directory (not a link) owned by this user and closed to others.
ZQTDOWNLOADMANAGER_EXPORT bool IsPrivateFolder(const QString& path);

} // namespace Zephra::Util
