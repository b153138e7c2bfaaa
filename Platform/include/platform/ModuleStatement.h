#pragma once

// A maker's signed statement about one software module: the archive carries it beside the module,
// so that a host built before the module existed can still trust it. The library's intake and the
// switcher program both check a module against its statement through checkModuleStatement().
//
// Version 1 is six lines of ASCII, each ended by one LF, in this order:
//   opengl-switcher-module-statement 1
//   member opengl32software.dll
//   size <decimal bytes of the member>
//   sha256 <64 lower-case hex digits of the member>
//   release <decimal release number>
//   signature ed25519 <64 hex digits: the public key> <128 hex digits: the signature>
// The signature is Ed25519 over the bytes of the first five lines, their LFs included. Numbers
// have no sign and no leading zero. Anything else, or more than kMaxStatementBytes, is malformed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Zephra::App::Platform {

inline constexpr std::size_t kMaxStatementBytes = 4096;

struct ModuleStatement
{
    std::string member;
    std::uint64_t size = 0;
    std::string sha256;
    std::uint64_t release = 0;
    std::string key;  // hex of the public key that signed it
};

enum class StatementCheck {
    Accepted,      // signed by a pinned key, for these bytes, not older than the installed release
    Malformed,     // not a statement of a version this build reads, or over the size cap
    UnknownKey,    // well formed, signed by a key that is not pinned
    BadSignature,  // a pinned key, but the signature does not verify over the statement
    OtherModule,   // a valid statement, for another member, size or digest
    OlderRelease,  // a valid statement for these bytes, older than the installed release
};

struct StatementResult
{
    StatementCheck check = StatementCheck::Malformed;
    ModuleStatement statement;  // as far as it could be read
};

// Checks the statement's text against the pinned public keys (hex), then against the module's
// size and lower-case hex SHA-256, then its release against the one installed (0 when none is).
StatementResult checkModuleStatement(const std::string& text, const std::vector<std::string>& pinnedKeys,
                                     std::uint64_t moduleSize, const std::string& moduleSha256,
                                     std::uint64_t installedRelease);

// Why a check refused, in words both programs' logs use: "its statement is signed by an unknown
// key 1a2b…". Empty for Accepted.
std::string describeRefusal(const StatementResult& result, std::uint64_t installedRelease);

// The installed-release record beside the module: "release <n>\n". A missing or unreadable record
// counts as release 0, which is what a module installed before releases were recorded has.
std::string formatInstalledRelease(std::uint64_t release);
std::uint64_t parseInstalledRelease(const std::string& text);
// The same record read strictly: none unless the text is exactly what formatInstalledRelease writes.
std::optional<std::uint64_t> parseReleaseRecord(const std::string& text);
inline constexpr std::size_t kMaxInstalledReleaseBytes = 64;

} // namespace Zephra::App::Platform
