#pragma once

#include "DownloadLimits.h"

#include <QString>

#include <cstdint>
#include <string>

namespace Zephra::App {

// What the intake took out of an archive.
struct UnpackedModule
{
    std::string digest;      // lower-case hex SHA-256 of the module; empty when unpacking failed
    qint64 size = 0;
    bool hasStatement = false;
    std::string statement;   // the maker's statement member, cut off after one byte over its cap
    bool ok() const { return !digest.empty(); }
};

// Inflates the top-level member "opengl32software.dll" (letter case ignored) of the zip archive
// into outputPath, hashing it on the way, and returns its lower-case hex SHA-256, with the
// archive's statement member "opengl32software.dll.sig" when it has one. The bytes go
// through a fresh file beside outputPath that takes that name only once the whole member has been
// written and its checksum confirmed, so a link planted under the name is replaced rather than
// followed. Empty, with nothing left behind, when the archive cannot be opened, has no such
// member, the member cannot be opened or read, is damaged, is larger than maximumModuleBytes(),
// or cannot be written in full; *failure then says which.
UnpackedModule unpackModule(const QString& archivePath, const QString& outputPath, QString* failure = nullptr);

// Where the statement of the module at modulePath is kept for the switcher program: beside it,
// under its name and ".sig".
QString statementPathOf(const QString& modulePath);

// The release number recorded beside the installed module; 0 when none is recorded.
std::uint64_t installedModuleRelease();

// Where the module of an archive is written: the archive's directory, the native separator, then
// "opengl32software_win64.dll" (Names::DownloadedModule), whatever the archive is called.
QString moduleOutputPath(const QString& archivePath);

// Where a switch unpacks the module it downloads; empty when there is no private download folder.
QString downloadedModulePath();

// False when neither a trusted digest nor a signing key is configured (Platform::trustedModuleDigests()
// and trustedSigningKeys() hold both lists); the first such answer in a
// process writes a WARNING record, so that a build shipped without either says why its switches
// fail before the download.
bool moduleTrustConfigured();

// Lower-case hex SHA-256 of a file; empty when it cannot be read.
std::string moduleFileDigest(const QString& path);

} // namespace Zephra::App
