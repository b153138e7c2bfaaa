#pragma once

#include "platform/RegularFiles.h"

#include <QByteArray>
#include <QString>

class QFile;

namespace Zephra::App {

// The library's own files in the user's folders and the working folder (the device list cache, its
// validators, the check record) are taken only as regular files: a link is not followed and a FIFO
// or device is never opened for long enough to block, since another local user may plant either
// under the name. Anything else counts as absent. These are the platform layer's, for Qt paths.

using FileStamp = Platform::FileStamp;

Platform::NativeString nativePath(const QString& path);

// Opens path read-only in file when it is a regular file, and fills *stamp from the opened file;
// false, with file closed, for a link, a FIFO, a device, a folder or nothing.
bool openRegularFile(QFile& file, const QString& path, FileStamp* stamp = nullptr);

// The stamp of path when it is a regular file; an invalid stamp otherwise.
FileStamp regularFileStamp(const QString& path);

// True when something other than a regular file lies under the name: it is left alone.
bool plantedAt(const QString& path);

// The WARNING record that says so.
void reportNotRegular(const QString& path);

// Replaces path with bytes: written and flushed under a temporary name beside it, then renamed over
// it, so that a crash leaves the old file or the new one. A link at path is replaced itself, never
// followed. Fills *stamp with the new file's stamp; false when nothing was replaced, with *error
// naming the system's reason.
bool replaceRegularFile(const QString& path, const QByteArray& bytes, FileStamp* stamp = nullptr,
                        QString* error = nullptr);

// Removes the name path (a link itself, not its target); true when nothing of that name is left.
bool removeFileName(const QString& path);

} // namespace Zephra::App
