#pragma once

// The few file operations the switcher needs, over the platform layer's file layer
// (platform/RegularFiles.h), which the library and the companions write through too. Work in the
// application folder goes through one `Folder`, opened once; the downloaded module through one
// `SourceFile`, opened once. What is the same on both systems is written once in SwitcherFiles.cpp;
// SwitcherFilesPosix.cpp and SwitcherFilesWin32.cpp give the rest.

#include "platform/Platform.h"
#include "platform/RegularFiles.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OpenglSwitcher {

using Zephra::App::Platform::DraftResult;
using Zephra::App::Platform::EntryKind;
using Zephra::App::Platform::FileIdentity;
using Zephra::App::Platform::NativeString;
using Zephra::App::Platform::splitPath;
using Zephra::App::Platform::SystemFile;
using Zephra::App::Platform::writeByDraft;

#if defined(_WIN32)
#define OSW_TEXT(text) L##text
#else
#define OSW_TEXT(text) text
#endif

enum class CopyResult { Copied, SourceRefused, SourceTooLarge, WriteFailed };

enum class LockResult { Locked, Busy, ForeignOwner, Failed };

class SourceFile;

// The program's own folder, resolved once to its final path and held open for the whole run.
// Entry names are single names inside it; on Linux every call goes through the folder's handle.
class Folder : public Zephra::App::Platform::Directory
{
public:
    enum class OpenResult { Opened, Unknown };

    // Resolves the executable's folder, whatever the working folder is: an elevated start may begin
    // in the user's home or the system folder.
    OpenResult openOwn();

    // Copies the source from its beginning into a new file readable by its owner alone, flushed
    // before returning; a source of more than maxBytes, counted on what is read, is refused.
    CopyResult copyIn(SourceFile& source, const NativeString& name, std::int64_t maxBytes, unsigned long& error,
                      std::int64_t* copiedBytes = nullptr);
    // Makes a copy that has been verified readable by everyone, as a module in place must be.
    bool makeReadable(const NativeString& name, unsigned long& error);
    // Hex SHA-256 of a regular file in the folder, read without following a link; empty otherwise.
    std::string sha256Of(const NativeString& name) const;

    // One run at a time per folder: waits up to waitMilliseconds for another run to end.
    LockResult lock(int waitMilliseconds);

    // Opens the log for appending: a regular file only, never through a link, never blocking;
    // emptied first when larger than truncateAbove bytes. Null otherwise.
    std::FILE* openLog(const NativeString& name, std::int64_t truncateAbove);

private:
    // The lock, held for the whole run.
    SystemFile m_lock;
};

// The downloaded module: a regular file on a local disk, opened once without following links,
// then read and deleted only through that handle.
class SourceFile
{
public:
    SourceFile();
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // False with a reason when the path is not a regular local file or cannot be opened. A run
    // elevated for another user (Linux: PKEXEC_UID) opens it as that user, so that it never reads
    // what that user could not.
    bool open(const NativeString& path, std::string& reason);
    FileIdentity identity() const { return m_identity; }
    // Identity of the folder the file lies in, as opened.
    FileIdentity folderIdentity() const { return m_folderIdentity; }
    std::int64_t size() const { return m_size; }

    // Reading always starts at the file's beginning after rewind(); read() returns the bytes
    // read, 0 at the end, negative on an error.
    bool rewind();
    long long read(unsigned char* buffer, std::size_t capacity);
    // Hex SHA-256 of the whole file, read through the handle; empty when it cannot be read.
    std::string sha256();
    // Deletes the very file that was opened, never whatever has its name by now.
    bool removeOpened(unsigned long& error);

    struct Handles;

private:
    std::unique_ptr<Handles> m_handles;
    FileIdentity m_identity;
    FileIdentity m_folderIdentity;
    std::int64_t m_size = 0;
};

// The whole opened file, read from its beginning through the handle into content, when it holds at
// most maxBytes; false otherwise. The cap holds for the bytes read, whatever size() said.
bool readAllCapped(SourceFile& source, std::size_t maxBytes, std::string& content);

// File names compare as the system's file system does: without case on Windows.
bool sameFileName(const NativeString& a, const NativeString& b);

// True when the path names the folder (by identity) after following links in the path.
bool isFolder(const NativeString& path, const FileIdentity& folder);

// Whether the last part of a path is a link or reparse point (never followed).
bool isLink(const NativeString& path);

unsigned long currentProcessId();

// For the log only: the bytes of a Linux path as they are, UTF-8 from a Windows path.
inline std::string toUtf8(const NativeString& text)
{
    return Zephra::App::Platform::nativeToUtf8(text);
}
inline NativeString fromUtf8(const std::string& text)
{
    return Zephra::App::Platform::nativeFromUtf8(text);
}

// Environment lookup, empty when unset; the flag tells unset from set to empty.
std::string environmentValue(const char* name, bool* isSet = nullptr);

} // namespace OpenglSwitcher
