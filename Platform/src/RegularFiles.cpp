#include "platform/RegularFiles.h"

#include "RegularFilesSystem.h"

#include <random>

namespace Zephra::App::Platform {

namespace {

bool fitsIn(std::int64_t size, std::size_t maxBytes)
{
    return size >= 0 && static_cast<std::uint64_t>(size) <= maxBytes;
}

// Six letters or digits no other writer can guess, so that a name planted beforehand is unlikely
// and, with the exclusive create, never written through.
NativeString freshSuffix()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    NativeString suffix(1, '.');
    for (int i = 0; i < 6; ++i)
        suffix += static_cast<NativeString::value_type>(letters[pick(source)]);
    return suffix;
}

// A replaced file is the user's alone on POSIX, whatever the umask and the mode of the file it
// replaces; on Windows it takes the permissions of its folder, which keep other users out of a
// user's data folder already.
#if defined(_WIN32)
constexpr bool kReplacedOwnerOnly = false;
#else
constexpr bool kReplacedOwnerOnly = true;
#endif

// The folder and the single name of a path; a bare name lies in the working folder.
void folderAndName(const NativeString& path, NativeString& folder, NativeString& name)
{
    if (!splitPath(path, folder, name)) {
        folder = NativeString(1, '.');
        name = path;
    }
}

// Gives the system's text for a failure's code and says false, for the callers' early returns.
bool failWith(std::string* error, unsigned long code)
{
    if (error)
        *error = systemErrorText(code);
    return false;
}

} // namespace

SystemFile::~SystemFile()
{
    close();
}

void SystemFile::adopt(std::intptr_t native, std::int64_t size)
{
    close();
    m_native = native;
    m_size = size;
}

bool readCapped(const DigestReader& read, std::size_t maxBytes, std::string& content)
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

bool SystemFile::flushAndClose()
{
    if (!flush()) {
        // The flush's failure is the reason: the close that follows must not replace it.
        const unsigned long reason = lastSystemError();
        close();
        setLastSystemError(reason);
        return false;
    }
    return close();
}

bool Directory::writeNewFile(const NativeString& name, const std::string& content, unsigned long& error)
{
    SystemFile out;
    if (!createNew(name, out) || !out.writeAll(content.data(), content.size()) || !out.flushAndClose()) {
        error = lastSystemError();
        return false;
    }
    syncNames();
    return true;
}

bool Directory::readSmallFile(const NativeString& name, std::size_t maxBytes, std::string& content) const
{
    SystemFile in;
    if (!openRegular(name, in) || !fitsIn(in.size(), maxBytes))
        return false;
    return readCapped([&](unsigned char* buffer, std::size_t capacity) { return in.read(buffer, capacity); }, maxBytes, content);
}

DraftResult writeByDraft(Directory& folder, const NativeString& name, const NativeString& draftName, const std::string& content,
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

bool replaceFile(const NativeString& path, const std::string& content, bool durable, FileStamp* stamp, std::string* error)
{
    const auto fail = [error](unsigned long code) { return failWith(error, code); };
    NativeString folderPath, name;
    folderAndName(path, folderPath, name);
    Directory folder;
    if (!folder.open(folderPath))
        return fail(lastSystemError());
    // Made new and exclusively under a fresh name: nothing planted can stand under it.
    SystemFile draft;
    NativeString draftName;
    for (int attempt = 0;; ++attempt) {
        draftName = name + freshSuffix();
        if (folder.createNew(draftName, draft, kReplacedOwnerOnly))
            break;
        const unsigned long reason = lastSystemError();
        if (!isNameTakenError(reason) || attempt == 15)
            return fail(reason);
    }
    FileStamp made;
    bool written = draft.writeAll(content.data(), content.size()) && (!durable || draft.flush());
    if (written) {
        made = draft.stamp();
        written = made.isValid();
    }
    // The first failure is the reason: the close and removal that follow must not replace it.
    unsigned long reason = written ? 0 : lastSystemError();
    if (!draft.close() && written) {
        written = false;
        reason = lastSystemError();
    }
    if (written && !folder.rename(draftName, name, true, reason, durable))
        written = false;
    if (!written) {
        unsigned long ignored = 0;
        folder.remove(draftName, ignored);
        return fail(reason == 0 ? 5 : reason);
    }
    if (stamp)
        *stamp = made;
    return true;
}

bool putDraftInPlace(const NativeString& path, const NativeString& draftName, std::string* error)
{
    const auto fail = [error](unsigned long code) { return failWith(error, code); };
    NativeString folderPath, name;
    folderAndName(path, folderPath, name);
    Directory folder;
    SystemFile draft;
    if (!folder.open(folderPath) || !folder.openRegular(draftName, draft, true) || !draft.flushAndClose())
        return fail(lastSystemError());
    unsigned long reason = 0;
    if (!folder.rename(draftName, name, true, reason))
        return fail(reason);
    return true;
}

} // namespace Zephra::App::Platform
