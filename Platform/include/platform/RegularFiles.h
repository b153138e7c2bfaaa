#pragma once

// Files in the user's folders and in the working folder, where another user or a crash may have
// planted something under the name: only a regular file is read or written, never through a link
// and never blocking on a FIFO or a device. Anything else counts as absent.

#include "platform/Platform.h"

#include <string>

namespace Zephra::App::Platform {

enum class FileKind { Regular, Absent, NotRegular };

// What lies under the name itself (a link is not followed).
FileKind kindOfFile(const NativeString& path);

// Opens the file for reading (or for reading and writing, never creating it) only when it is a
// regular file. Returns a C runtime descriptor in blocking mode, for QFile::open(int, ...), or -1
// with kind saying why.
int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind);

// Replaces the file with content in one rename: a fresh file beside it, flushed to disk when
// durable, then renamed over the name. False, and nothing changed, when something other than a
// regular file of this user lies under the name, or when it cannot be written.
bool replaceRegularFile(const NativeString& path, const std::string& content, bool durable);

} // namespace Zephra::App::Platform
