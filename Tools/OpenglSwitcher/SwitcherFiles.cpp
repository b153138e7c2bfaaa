/*
 * Moves file bytes through handles in bounded pieces: from an opened source into a new file of the
 * folder, into a SHA-256 digest, or into a capped string. Passes over a source share its one read
 * position, so each rewinds first. A file in the folder is instead opened afresh by name for
 * hashing.
 */
#include "SwitcherFiles.h"

#include "platform/Platform.h"

#include <vector>

namespace OpenglSwitcher {

namespace {

using Zephra::App::Platform::fileTooLargeError;
using Zephra::App::Platform::lastSystemError;

// The sign is tested before the cast, which would turn -1 into 18446744073709551615. A size equal
// to maxBytes fits.
bool fitsIn(std::int64_t size, std::size_t maxBytes)
{
    return size >= 0 && static_cast<std::uint64_t>(size) <= maxBytes;
}

} // namespace

// A failure after createNew leaves a partial file under name, which the caller must remove, as
// installModule does. copiedBytes is set only on success.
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
        // Counted before the write, so the copy never holds more than maxBytes.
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
    // A write error may surface only here, so success waits for the flush.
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

std::string SourceFile::sha256()
{
    // After copyIn the position is at the end; without the rewind only the bytes left there would
    // be hashed.
    if (!rewind())
        return {};
    return Zephra::App::Platform::sha256HexOfReader([this](unsigned char* buffer, std::size_t capacity) { return read(buffer, capacity); });
}

bool readAllCapped(SourceFile& source, std::size_t maxBytes, std::string& content)
{
    // Cleared before any check can fail, because openStatement ignores the result and uses the
    // text as it stands.
    content.clear();
    if (!fitsIn(source.size(), maxBytes) || !source.rewind())
        return false;
    return Zephra::App::Platform::readCapped([&](unsigned char* buffer, std::size_t capacity) { return source.read(buffer, capacity); },
                                             maxBytes, content);
}

} // namespace OpenglSwitcher
