#include "SwitcherFiles.h"

#include "SystemFile.h"
#include "platform/Platform.h"

#include <vector>

namespace OpenglSwitcher {

namespace {

bool fitsIn(std::int64_t size, std::size_t maxBytes)
{
    return size >= 0 && static_cast<std::uint64_t>(size) <= maxBytes;
}

// Reads to the end into content; the cap is checked on every chunk actually read, since a file can
// grow after its size was looked at. Content is left empty when the read fails or passes the cap.
template <typename Read>
bool readCapped(Read&& read, std::size_t maxBytes, std::string& content)
{
    content.clear();
    unsigned char buffer[4096];
    for (;;) {
        const long long got = read(buffer, sizeof buffer);
        if (got < 0 || static_cast<std::size_t>(got) > maxBytes - content.size()) {
            content.clear();
            return false;
        }
        if (got == 0)
            return true;
        content.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
}

} // namespace

bool Folder::writeNewFile(const NativeString& name, const std::string& content, unsigned long& error)
{
    SystemFile out;
    if (!createNew(name, out) || !out.writeAll(content.data(), content.size()) || !out.flushAndClose()) {
        error = lastSystemError();
        return false;
    }
    syncNames();
    return true;
}

bool Folder::readSmallFile(const NativeString& name, std::size_t maxBytes, std::string& content) const
{
    SystemFile in;
    if (!openRegular(name, in) || !fitsIn(in.size(), maxBytes))
        return false;
    return readCapped([&](unsigned char* buffer, std::size_t capacity) { return in.read(buffer, capacity); }, maxBytes, content);
}

CopyResult Folder::copyIn(SourceFile& source, const NativeString& name, std::int64_t maxBytes, unsigned long& error,
                          std::int64_t* copiedBytes)
{
    if (source.size() > maxBytes) {
        error = fileTooLargeError();
        return CopyResult::SourceTooLarge;
    }
    if (!source.rewind()) {
        error = lastSystemError();
        return CopyResult::SourceRefused;
    }
    SystemFile out;
    // Nobody else reads the copy before it is verified: the source may be what only its owner may read.
    if (!createNew(name, out, true)) {
        error = lastSystemError();
        return CopyResult::WriteFailed;
    }
    std::vector<unsigned char> buffer(1 << 16);
    std::int64_t total = 0;
    for (;;) {
        const long long got = source.read(buffer.data(), buffer.size());
        if (got < 0) {
            error = lastSystemError();
            return CopyResult::SourceRefused;
        }
        if (got == 0)
            break;
        total += got;
        // The file may grow after the size check; the cap holds for what is actually read.
        if (total > maxBytes) {
            error = fileTooLargeError();
            return CopyResult::SourceTooLarge;
        }
        if (!out.writeAll(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got))) {
            error = lastSystemError();
            return CopyResult::WriteFailed;
        }
    }
    if (!out.flushAndClose()) {
        error = lastSystemError();
        return CopyResult::WriteFailed;
    }
    syncNames();
    if (copiedBytes)
        *copiedBytes = total;
    return CopyResult::Copied;
}

std::string Folder::sha256Of(const NativeString& name) const
{
    SystemFile in;
    if (!openRegular(name, in))
        return {};
    return Zephra::App::Platform::sha256HexOfReader([&](unsigned char* buffer, std::size_t capacity) { return in.read(buffer, capacity); });
}

DraftResult writeByDraft(Folder& folder, const NativeString& name, const NativeString& draftName, const std::string& content,
                         unsigned long& error, const std::function<void()>& draftWritten)
{
    unsigned long ignored = 0;
    if (folder.exists(draftName))
        folder.remove(draftName, ignored);
    error = 0;
    if (!folder.writeNewFile(draftName, content, error)) {
        // A failed write is never reported as error 0.
        if (error == 0)
            error = 5;
        return DraftResult::DraftFailed;
    }
    if (draftWritten)
        draftWritten();
    if (!folder.rename(draftName, name, true, error)) {
        folder.remove(draftName, ignored);
        return DraftResult::RenameFailed;
    }
    return DraftResult::Replaced;
}

std::string SourceFile::sha256()
{
    if (!rewind())
        return {};
    return Zephra::App::Platform::sha256HexOfReader([this](unsigned char* buffer, std::size_t capacity) { return read(buffer, capacity); });
}

bool readAllCapped(SourceFile& source, std::size_t maxBytes, std::string& content)
{
    content.clear();
    if (!fitsIn(source.size(), maxBytes) || !source.rewind())
        return false;
    return readCapped([&](unsigned char* buffer, std::size_t capacity) { return source.read(buffer, capacity); }, maxBytes, content);
}

} // namespace OpenglSwitcher
