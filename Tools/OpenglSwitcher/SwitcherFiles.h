#pragma once

// The few file operations the switcher needs, over the native path type of each system. Work in
// the application folder goes through one `Folder`, opened once; the downloaded module through one
// `SourceFile`, opened once. What is the same on both systems is written once in SwitcherFiles.cpp,
// over the few primitives (SystemFile.h) that SwitcherFilesPosix.cpp and SwitcherFilesWin32.cpp give.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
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

// Device and inode, or volume serial and file id: what makes two spellings the same file.
struct FileIdentity
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

enum class EntryKind { Absent, RegularFile, Directory, Link, Other };

enum class CopyResult { Copied, SourceRefused, SourceTooLarge, WriteFailed };

enum class LockResult { Locked, Busy, ForeignOwner, Failed };

class SourceFile;
class SystemFile;

// The program's own folder, resolved once to its final path and held open for the whole run.
// Entry names are single names inside it; on Linux every call goes through the folder's handle.
class Folder
{
public:
    enum class OpenResult { Opened, Unknown };

    Folder();
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Resolves the executable's folder, whatever the working folder is: an elevated start may begin
    // in the user's home or the system folder.
    OpenResult openOwn();
    const NativeString& path() const { return m_path; }
    FileIdentity identity() const { return m_identity; }

    EntryKind kindOf(const NativeString& name) const;
    bool exists(const NativeString& name) const { return kindOf(name) != EntryKind::Absent; }

    // Renames inside the folder; replacing fails where the system refuses to replace the target
    // (a loaded module on Windows), and then nothing has changed.
    bool rename(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error);
    bool remove(const NativeString& name, unsigned long& error);

    // A new file that must not exist yet, flushed to the disk before returning.
    bool writeNewFile(const NativeString& name, const std::string& content, unsigned long& error);
    // A regular file of at most maxBytes, read without following a link; false otherwise.
    bool readSmallFile(const NativeString& name, std::size_t maxBytes, std::string& content) const;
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

    struct Handles;

private:
    // Per system, beneath the operations written once in SwitcherFiles.cpp: a regular file opened
    // for reading without following a link, and a file created new that must not exist yet (false
    // with lastSystemError() set otherwise), readable by its owner alone when ownerOnly; and making
    // the folder's changed names durable.
    bool openRegular(const NativeString& name, SystemFile& file) const;
    bool createNew(const NativeString& name, SystemFile& file, bool ownerOnly = false);
    void syncNames();

    std::unique_ptr<Handles> m_handles;
    NativeString m_path;
    FileIdentity m_identity;
};

enum class DraftResult { Replaced, DraftFailed, RenameFailed };

// Puts content under name in one rename: written first as the new file draftName and flushed, then
// renamed over name, so that a stop leaves the old content or the new one, never a part. A draft an
// earlier run left is removed first, and one that cannot be renamed is removed. draftWritten, when
// given, runs between the two. The error is that of the write or of the rename.
DraftResult writeByDraft(Folder& folder, const NativeString& name, const NativeString& draftName, const std::string& content,
                         unsigned long& error, const std::function<void()>& draftWritten = {});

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

// Splits at the last separator ("/" everywhere, also "\" on Windows); false when there is none.
bool splitPath(const NativeString& path, NativeString& directory, NativeString& name);

// File names compare as the system's file system does: without case on Windows.
bool sameFileName(const NativeString& a, const NativeString& b);

// True when the path names the folder (by identity) after following links in the path.
bool isFolder(const NativeString& path, const FileIdentity& folder);

// Whether the last part of a path is a link or reparse point (never followed).
bool isLink(const NativeString& path);

unsigned long currentProcessId();

// For the log only: the bytes of a Linux path as they are, UTF-8 from a Windows path.
std::string toUtf8(const NativeString& text);
NativeString fromUtf8(const std::string& text);

// Environment lookup, empty when unset; the flag tells unset from set to empty.
std::string environmentValue(const char* name, bool* isSet = nullptr);

} // namespace OpenglSwitcher
