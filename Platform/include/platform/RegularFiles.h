#pragma once

// Files in the user's folders and in the working folder, where another user or a crash may have
// planted something under the name: only a regular file is opened, never through a link and never
// blocking on a FIFO or a device, and a file is only ever replaced by a rename, which never writes
// through whatever the name held. Anything else counts as absent.

#include "platform/Platform.h"

#include <string>

namespace Zephra::App::Platform {

enum class FileKind { Regular, Absent, NotRegular };

// What identifies one version of a file cheaply: a file replaced by another write differs in one of them.
struct FileStamp
{
    long long size = -1;         // below 0: no regular file
    long long modifiedUsecs = 0; // last modification, microseconds since the epoch (UTC)

    bool isValid() const { return size >= 0; }
    bool operator==(const FileStamp& other) const { return size == other.size && modifiedUsecs == other.modifiedUsecs; }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// What lies under the name itself (a link is not followed).
FileKind kindOfFile(const NativeString& path);

// Opens the file for reading (or for reading and writing, never creating it) only when it is a
// regular file, and fills *stamp from the opened file. Returns a C runtime descriptor in blocking
// mode, for QFile::open(int, ...), or -1 with kind saying why.
int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind, FileStamp* stamp = nullptr);

// Replaces the name with a file holding content: a fresh file beside it, flushed to disk when
// durable, then renamed over the name, so that a crash leaves the old file or the new one. Fills
// *stamp with the new file's. False, and nothing changed, when it cannot be written; *error then
// names the system's reason (a full disk, a folder that cannot be written).
bool replaceFile(const NativeString& path, const std::string& content, bool durable, FileStamp* stamp = nullptr,
                 std::string* error = nullptr);

// Removes the name (a link itself, not its target); true when nothing of that name is left.
bool removeFileName(const NativeString& path);

} // namespace Zephra::App::Platform
