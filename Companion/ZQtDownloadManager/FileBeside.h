#pragma once

#include "ZQtDownloadManagerExport.h"

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace Zephra::Util {

// A new file under a random name in target's directory (created exclusively), open for writing.
// It is removed again unless PutInPlace() moves it over target. Null when it cannot be created.
ZQTDOWNLOADMANAGER_EXPORT std::unique_ptr<QTemporaryFile> CreateFileBeside(const QString& target);

// Takes the file, flushes it to the disk, closes it and renames it over target in one step (the
// platform layer's replace): a half-written file never carries the final name, a link planted under
// that name is replaced, not followed, and the name never goes missing on the way. False, with
// target as it was, the file removed and *error naming the system's reason, when it cannot.
ZQTDOWNLOADMANAGER_EXPORT bool PutInPlace(std::unique_ptr<QTemporaryFile> file, const QString& target, QString* error = nullptr);

} // namespace Zephra::Util
