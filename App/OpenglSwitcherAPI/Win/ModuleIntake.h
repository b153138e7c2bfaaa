#pragma once

#include "DownloadLimits.h"

#include <QString>
#include <QStringList>

#include <string>

namespace Zephra::App {

// Inflates the top-level member "opengl32software.dll" (letter case ignored) of the zip archive
// into outputPath, hashing it on the way, and returns its lower-case hex SHA-256. The bytes go
// through a fresh file beside outputPath that takes that name only once the whole member has been
// written and its checksum confirmed, so a link planted under the name is replaced rather than
// followed. Empty, with nothing left behind, when the archive cannot be opened, has no such
// member, the member cannot be opened or read, is damaged, is larger than maximumModuleBytes(),
// or cannot be written in full; *failure then says which.
std::string unpackModule(const QString& archivePath, const QString& outputPath, QString* failure = nullptr);

// Where the module of an archive is written: the archive's directory, the native separator, the
// archive's name up to its first dot, then ".dll".
QString moduleOutputPath(const QString& archivePath);

// Where a switch unpacks the module it downloads; empty when there is no private download folder.
QString downloadedModulePath();

// Lower-case hex SHA-256 digests of the accepted modules; empty means every module is refused.
QStringList trustedModuleDigests();

// False when no trusted digest is configured; the first such answer in a process writes a WARNING
// record, so that a build shipped without digests says why its switches fail before the download.
bool trustedDigestsConfigured();

// True when the digest is one of the trusted digests.
bool isTrustedDigest(const std::string& digest);

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string moduleFileDigest(const QString& path);

} // namespace Zephra::App
