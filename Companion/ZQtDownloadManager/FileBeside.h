#pragma once

#include "ZQtDownloadManagerExport.h"

#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace Zephra::Util {

// A new file under a random name in target's directory (created exclusively), open for writing.
// It is removed again unless PutInPlace() moves it over target. Null when it cannot be created.
ZQTDOWNLOADMANAGER_EXPORT std::unique_ptr<QTemporaryFile> CreateFileBeside(const QString& target);

// Flushes the file and renames it over target in one step: a half-written file never carries the
// final name, and a link planted under that name is replaced, not followed.
ZQTDOWNLOADMANAGER_EXPORT bool PutInPlace(QTemporaryFile& file, const QString& target);

} // namespace Zephra::Util
