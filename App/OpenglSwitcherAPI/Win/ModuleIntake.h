#pragma once

#include "DownloadLimits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Zephra::App {

// Reads the top-level member "opengl32software.dll" (letter case ignored) of the zip archive into
// data. False when the archive cannot be opened, has no such member, the member cannot be opened
// or read, or it is larger than maximumModuleBytes().
bool extractModule(const QString& archivePath, QByteArray& data);

// Where the module of an archive is written: the archive's directory, the native separator, the
// archive's name up to its first dot, then ".dll".
QString moduleOutputPath(const QString& archivePath);

// Writes data to path through a fresh file in the same directory renamed into place, so that a
// link planted under the final name is replaced rather than followed. Nothing is left on failure.
bool writeModuleFile(const QString& path, const QByteArray& data);

// Lower-case hex SHA-256 digests of the accepted modules; empty means every module is refused.
QStringList trustedModuleDigests();

// False when no trusted digest is configured; the first such answer in a process writes a WARNING
// record, so that a build shipped without digests says why its switches fail before the download.
bool trustedDigestsConfigured();

// True when the file's SHA-256 is one of the trusted digests.
bool isTrustedModule(const QString& path);

} // namespace Zephra::App
