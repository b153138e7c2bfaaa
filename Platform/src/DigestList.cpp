/*
 * Turns text into lists of 64-digit hex entries and hands them out by reference for membership
 * checks. parseDigestList splits and lower-cases the text, TrustedList keeps the entries beside a
 * lookup built from them, and trustedList caches one TrustedList per distinct text under a mutex.
 * The two accessors at the end feed that cache the text from the build configuration; in a testing
 * build an environment variable, when set, takes its place.
 */
#include "platform/DigestList.h"

#include "OpenglSwitcherConfig.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Zephra::App::Platform {

namespace {

bool isSeparator(unsigned char c)
{
    return c == ',' || c == ';' || std::isspace(c) != 0;
}

// 64 hex digits are 32 bytes, the length of a SHA-256 and of an Ed25519 public key alike, so one
// parser serves both lists.
bool isDigest(const std::string& entry)
{
    return entry.size() == 64
        && std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

#if OPENGL_SWITCHER_TESTING
// The variable's value, none when it is unset. Read from the process's own environment block on
// Windows, where a child started with "NAME=" has it set to nothing. A character outside ASCII
// reads as '?': no list entry can hold one.
std::optional<std::string> overrideOf(const char* name)
{
#ifdef _WIN32
    std::wstring wideName(name, name + std::char_traits<char>::length(name));
    // Cleared first, since a stale ERROR_ENVVAR_NOT_FOUND could make a variable set to nothing
    // look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD needed = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (needed == 0)
        return GetLastError() == ERROR_ENVVAR_NOT_FOUND ? std::nullopt : std::optional<std::string>(std::string());
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), needed);
    // needed counts the terminating null and a successful length does not: "ab" gives 3, then 2. A
    // value that grew between the two calls reads as empty.
    value.resize(length < needed ? length : 0);
    std::string narrow;
    narrow.reserve(value.size());
    for (const wchar_t c : value)
        narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
#else
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
#endif
}
#endif

} // namespace

// Anything that is not a digest is dropped without an error, as are the empty entries between
// adjacent separators; order and duplicates are kept.
std::vector<std::string> parseDigestList(const std::string& list)
{
    std::vector<std::string> digests;
    std::string entry;
    auto takeEntry = [&] {
        if (isDigest(entry))
            digests.push_back(entry);
        entry.clear();
    };
    for (const char c : list) {
        if (isSeparator(static_cast<unsigned char>(c)))
            takeEntry();
        else
            entry += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The last entry has no separator after it to end it.
    takeEntry();
    return digests;
}

std::string lowerHex(const unsigned char* bytes, std::size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 0x0F];
    }
    return hex;
}

TrustedList::TrustedList(const std::string& text) : m_entries(parseDigestList(text)), m_lookup(m_entries.begin(), m_entries.end())
{
}

bool TrustedList::contains(const std::string& digest) const
{
    // Compared as given: the entries are lower-case, so an upper-case digest is not found.
    return !digest.empty() && m_lookup.count(digest) != 0;
}

const TrustedList& trustedList(const std::string& text)
{
    // Never destroyed: a list handed out stays valid for code that runs while the process exits.
    static std::mutex* const guard = new std::mutex;
    static auto* const lists = new std::map<std::string, std::unique_ptr<const TrustedList>, std::less<>>;
    // Held across the search and the insertion, so that two threads asking for the same text get
    // the same list.
    const std::lock_guard<std::mutex> lock(*guard);
    auto found = lists->find(text);
    if (found == lists->end())
        found = lists->emplace(text, std::make_unique<const TrustedList>(text)).first;
    return *found->second;
}

// The configured lists are parsed on the first call and then only handed out.
const TrustedList& trustedModuleDigests()
{
#if OPENGL_SWITCHER_TESTING
    // Read again on every call; a variable set to nothing gives an empty list, not the configured
    // one.
    if (const std::optional<std::string> overridden = overrideOf("OPENGL_SWITCHER_TRUSTED_SHA256"))
        return trustedList(*overridden);
#endif
    static const TrustedList& configured = trustedList(OPENGL_SWITCHER_TRUSTED_SHA256_LIST);
    return configured;
}

const TrustedList& trustedSigningKeys()
{
#if OPENGL_SWITCHER_TESTING
    if (const std::optional<std::string> overridden = overrideOf("OPENGL_SWITCHER_TRUSTED_ED25519"))
        return trustedList(*overridden);
#endif
    static const TrustedList& configured = trustedList(OPENGL_SWITCHER_TRUSTED_ED25519_LIST);
    return configured;
}

} // namespace Zephra::App::Platform
