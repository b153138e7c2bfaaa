#pragma once

// The few file operations the switcher needs, over the native path type of each system.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace OpenglSwitcher {

#if defined(_WIN32)
using NativeString = std::wstring;
#define OSW_TEXT(text) L##text
#else
using NativeString = std::string;
#define OSW_TEXT(text) text
#endif

// Directory of this program's own executable, canonical, without a trailing separator; empty when unknown.
NativeString ownDirectory();

NativeString joinPath(const NativeString& directory, const NativeString& name);

// Splits at the last separator ("/" everywhere, also "\" on Windows); false when there is none.
bool splitPath(const NativeString& path, NativeString& directory, NativeString& name);

// File names compare as the system's file system does: without case on Windows.
bool sameFileName(const NativeString& a, const NativeString& b);
bool fileNameStartsWith(const NativeString& name, const NativeString& prefix);

// True when something (a file, a directory or a link, even a dangling one) has this name.
bool entryExists(const NativeString& path);
bool isLink(const NativeString& path);
bool isPlainFile(const NativeString& path);

// True when both paths name the same existing directory, however they are spelled.
bool isSameDirectory(const NativeString& a, const NativeString& b);

std::vector<NativeString> entryNames(const NativeString& directory);

// Renames inside one directory; replacing fails where the system refuses to replace the target
// (a loaded module on Windows), and then nothing has changed.
bool renameEntry(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error);
bool removeEntry(const NativeString& path, unsigned long& error);

enum class CopyResult { Copied, SourceRefused, SourceTooLarge, WriteFailed };

// Reads the source once, never through a link, into a new file that must not exist yet, and
// flushes it to the disk before returning.
CopyResult copyToNewFile(const NativeString& source, const NativeString& target, std::int64_t maxBytes, unsigned long& error);

// Opens a log file for appending, never through a link, emptied first when larger than truncateAbove bytes.
std::FILE* openLogForAppend(const NativeString& path, std::int64_t truncateAbove);

unsigned long currentProcessId();

std::string toUtf8(const NativeString& text);
std::wstring toWide(const NativeString& text);
NativeString fromUtf8(const std::string& text);

// Environment lookup, empty when unset; the flag tells unset from set to empty.
std::string environmentValue(const char* name, bool* isSet = nullptr);

} // namespace OpenglSwitcher
