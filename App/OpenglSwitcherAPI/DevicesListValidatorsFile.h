#pragma once

#include "DevicesListValidators.h"
#include "RegularFile.h"

#include <QString>

namespace Zephra::App {

// The validators of the cached device list live in a small text file of their own beside the cache,
// "DevicesList.validators", which also records the size and modification time of the cache file
// they belong to. The cache and the file are two renames apart: a crash between them, another
// process writing its own list, or anyone else changing the cache leaves a record that no longer
// matches the cache, and such a record counts as none, so the next request is a plain one.
//
//   DevicesList validators 1
//   cache-size: 30893
//   cache-modified-us: 1798312801123456
//   etag: "6769a1c1-78ad"
//   last-modified: Sat, 26 Dec 2026 19:20:01 GMT
//
// Either of the last two lines may be missing, not both; unknown lines are ignored.

// The path of the validators file of the cache at cachePath.
QString devicesListValidatorsPath(const QString& cachePath);

// The validators kept for the cache at cachePath when they belong to the cache as it is now, with
// the cache's stamp in *cacheStamp; empty validators otherwise.
DevicesListValidators validatorsForCache(const QString& cachePath, FileStamp* cacheStamp = nullptr);

// Keeps validators for the cache file of that stamp, replacing the file whole; empty validators
// remove it. False when the file could not be written or removed.
bool keepValidators(const QString& cachePath, const FileStamp& cacheStamp, const DevicesListValidators& validators);

// The whole cache file, when it is still the file of that stamp and at most cap bytes; false otherwise.
bool readCacheOfStamp(const QString& cachePath, const FileStamp& cacheStamp, qint64 cap, QByteArray* bytes);

} // namespace Zephra::App
