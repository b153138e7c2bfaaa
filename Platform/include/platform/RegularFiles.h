#pragma once

// Files in the user's folders and in the working folder, where another user or a crash may have
// planted something under the name: only a regular file is opened, never through a link and never
// blocking on a FIFO or a device, and a file is only ever replaced by a rename, which never writes
// through whatever the name held. Anything else counts as absent.
//
// The library, the companions and the switcher program all write through this one layer: a draft
// created new beside the name, flushed to the disk, then renamed over the name in one step, the
// folder's names flushed after (POSIX). On Windows the rename is MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, so that the name never goes missing.

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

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

// Device and inode, or volume serial and file id: what makes two spellings the same file.
struct FileIdentity
{
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const FileIdentity& other) const { return volume == other.volume && file == other.file; }
};

enum class EntryKind { Absent, RegularFile, Directory, Link, Other };

// What lies under the name itself (a link is not followed).
FileKind kindOfFile(const NativeString& path);

// Opens the file for reading (or for reading and writing, never creating it) only when it is a
// regular file, and fills *stamp from the opened file. Returns a C runtime descriptor in blocking
// mode, for QFile::open(int, ...), or -1 with kind saying why.
int openRegularFile(const NativeString& path, bool forWriting, FileKind& kind, FileStamp* stamp = nullptr);

// Replaces the name with a file holding content: a fresh file beside it, then renamed over the
// name, so that a crash leaves the old file or the new one; when durable, the file and the rename
// reach the disk before it returns. On POSIX the new file is readable by its owner alone. Fills
// *stamp with the new file's. False, and nothing changed, when it cannot be written; *error then
// names the system's reason (a full disk, a folder that cannot be written).
bool replaceFile(const NativeString& path, const std::string& content, bool durable, FileStamp* stamp = nullptr,
                 std::string* error = nullptr);

// Puts draftName, a file in path's folder that this process wrote and closed, under path: the draft
// is opened again only as a regular file, flushed to the disk, then renamed over path in one step.
// False, with the draft and path as they were, when any of it fails; *error then names the
// system's reason.
bool putDraftInPlace(const NativeString& path, const NativeString& draftName, std::string* error = nullptr);

// Removes the name (a link itself, not its target); true when nothing of that name is left.
bool removeFileName(const NativeString& path);

// errno, or GetLastError(), right after a call failed.
unsigned long lastSystemError();

// The code a file over its cap is reported with: EFBIG, or ERROR_FILE_TOO_LARGE.
unsigned long fileTooLargeError();

// The system's text for an error code, with the code itself, as support reads it in a record.
std::string systemErrorText(unsigned long code);

// Reads through `read` to the end into content; the cap is checked on every chunk actually read,
// since a file can grow after its size was looked at. Content is left empty, and false returned,
// when the read fails or passes the cap.
bool readCapped(const DigestReader& read, std::size_t maxBytes, std::string& content);

// Splits at the last separator ("/" everywhere, also "\" on Windows); false when there is none.
// A Windows drive root keeps its separator.
bool splitPath(const NativeString& path, NativeString& directory, NativeString& name);

// A file that a Directory opened as a regular file or created new: a descriptor on POSIX, a HANDLE
// on Windows, closed when it goes.
class SystemFile
{
public:
    SystemFile() = default;
    ~SystemFile();
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    bool isOpen() const { return m_native != -1; }
    // Its size when it was opened; 0 for a file created new.
    std::int64_t size() const { return m_size; }

    // The bytes read, 0 at the end, negative on an error.
    long long read(unsigned char* buffer, std::size_t capacity);
    bool writeAll(const char* data, std::size_t size);
    // The stamp of the open file, read through the handle; invalid when it cannot be read.
    FileStamp stamp() const;
    // Flushes what was written to the disk; false when the system cannot.
    bool flush();
    // Flushes the file to the disk and closes it; false when either fails.
    bool flushAndClose();
    // Closes without flushing; false when the close fails.
    bool close();

    // Takes over a descriptor or handle opened elsewhere; -1 is none on both systems (INVALID_HANDLE_VALUE).
    void adopt(std::intptr_t native, std::int64_t size);
    std::intptr_t native() const { return m_native; }
    // Hands the descriptor or handle over to the caller, who closes it.
    std::intptr_t release()
    {
        const std::intptr_t native = m_native;
        m_native = -1;
        return native;
    }

private:
    std::intptr_t m_native = -1;
    std::int64_t m_size = 0;
};

// A folder opened once and held while its entries are worked on: entry names are single names inside
// it, and on POSIX every call goes through the folder's descriptor, so that the folder cannot be
// swapped for another between two calls.
class Directory
{
public:
    Directory();
    virtual ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // Opens the folder (following links in the path, once). Pinned, it is held on Windows without
    // delete sharing, so that it cannot be renamed or replaced while it is held, and on POSIX a link
    // under its last name is refused.
    bool open(const NativeString& path, bool pinned = false);
    // As opened on POSIX; on Windows its final path, in the "\\?\" form that no later call re-parses.
    const NativeString& path() const { return m_path; }
    FileIdentity identity() const { return m_identity; }
    // The folder's descriptor (POSIX) or HANDLE value (Windows).
    std::intptr_t native() const;

    EntryKind kindOf(const NativeString& name) const;
    bool exists(const NativeString& name) const { return kindOf(name) != EntryKind::Absent; }

    // A regular file opened without following a link, for reading, or for writing when forWriting
    // (never created); false otherwise.
    bool openRegular(const NativeString& name, SystemFile& file, bool forWriting = false) const;
    // A file created new that must not exist yet (false with lastSystemError() set otherwise),
    // readable by its owner alone when ownerOnly.
    bool createNew(const NativeString& name, SystemFile& file, bool ownerOnly = false);

    // Renames inside the folder; replacing fails where the system refuses to replace the target
    // (a loaded module on Windows), and then nothing has changed. A replacing rename is atomic: the
    // name holds the old file or the new one, never nothing. A durable rename has reached the disk
    // when it returns; one that need not be (a marker of this run) spares the flush.
    bool rename(const NativeString& from, const NativeString& to, bool replaceExisting, unsigned long& error,
                bool durable = true);
    bool remove(const NativeString& name, unsigned long& error);
    // Makes the folder's changed names durable (POSIX; Windows' renames are written through instead).
    void syncNames();

    // A new file that must not exist yet, flushed to the disk before returning.
    bool writeNewFile(const NativeString& name, const std::string& content, unsigned long& error);
    // A regular file of at most maxBytes, read without following a link; false otherwise.
    bool readSmallFile(const NativeString& name, std::size_t maxBytes, std::string& content) const;

    struct Handles;

protected:
    std::unique_ptr<Handles> m_handles;
    NativeString m_path;
    FileIdentity m_identity;
};

enum class DraftResult { Replaced, DraftFailed, RenameFailed };

// Puts content under name in one rename: written first as the new file draftName and flushed, then
// renamed over name, so that a stop leaves the old content or the new one, never a part. A draft an
// earlier run left is removed first, and one that cannot be renamed is removed. draftWritten, when
// given, runs between the two. The error is that of the write or of the rename.
DraftResult writeByDraft(Directory& folder, const NativeString& name, const NativeString& draftName, const std::string& content,
                         unsigned long& error, const std::function<void()>& draftWritten = {});

#if !defined(_WIN32)
// Opens a name in a folder only as a regular file: never through a link, and without blocking on a
// FIFO or taking a terminal put in its place; the descriptor is left in blocking mode. Returns -1
// otherwise, with errno saying why (ELOOP for a link, EINVAL for anything else not regular).
int openRegularAt(int directory, const std::string& name, int flags, struct stat& info, mode_t mode = 0644);
#endif

} // namespace Zephra::App::Platform
