#pragma once

#include "ZQtDownloadManagerExport.h"

#include <QString>

namespace Zephra::Util {

// The folder downloads go to when the caller names none: a subfolder of the user's cache location,
// created owner-only. Empty when it cannot be made, or when what is there is a link, belongs to
// someone else or is open to others.
ZQTDOWNLOADMANAGER_EXPORT QString PrivateDownloadFolder();

// This process's own folder inside the private download folder, where downloads go when the
// caller names none: two instances of one user downloading the same file at once then never share
// a name. Named after the process (its id and start time), so that a later run knows whose it was.
// PrivateTransferFolderPath() only names it, whether or not it can be had; PrivateTransferFolder() first clears what ended
// processes left in the private folder (a killed run's folder, loose files of the earlier
// layout and their temporaries), then creates it owner-only. Empty when either cannot be had.
ZQTDOWNLOADMANAGER_EXPORT QString PrivateTransferFolderPath();
ZQTDOWNLOADMANAGER_EXPORT QString PrivateTransferFolder();

// True when the path is a real directory (not a link) owned by this user and closed to others.
ZQTDOWNLOADMANAGER_EXPORT bool IsPrivateFolder(const QString& path);

} // namespace Zephra::Util
