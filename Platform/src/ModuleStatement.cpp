/*
 * Checks a signed text statement about a module, and reads and writes the one-line record of a
 * release number. checkModuleStatement goes in a fixed order: the form of the six lines, whether
 * the key is pinned, the Ed25519 signature, the name, size and digest of the module at hand, and
 * last the release. The first step that fails decides the result, which describeRefusal puts into
 * words.
 */
#include "platform/ModuleStatement.h"

#include "platform/DigestList.h"
#include "platform/Names.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace Zephra::App::Platform {

namespace {

constexpr char kHeader[] = "opengl-switcher-module-statement 1";
constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Upper-case digits are refused, so that each value has one spelling and plain string comparison
// is enough.
bool isLowerHex(const std::string& text, std::size_t digits)
{
    return text.size() == digits
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Needs lower-case hex of even length, which isLowerHex has established by the time this is
// called; "a7" gives 10 * 16 + 7 = 167.
std::vector<unsigned char> bytesOfHex(const std::string& hex)
{
    std::vector<unsigned char> bytes(hex.size() / 2);
    const auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(value(hex[2 * i]) * 16 + value(hex[2 * i + 1]));
    return bytes;
}

// Decimal without sign or leading zero, at most 18 digits so that it cannot overflow.
bool parseNumber(const std::string& text, std::uint64_t& value)
{
    // "0" passes, "07" and the empty text do not; value is untouched on refusal.
    if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0')
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
}

// The value after "<name> " on a line of exactly that form.
bool field(const std::string& line, const std::string& name, std::string& value)
{
    // The value may come out empty, as for "size " with nothing after it; refusing that is left to
    // the caller's checks.
    if (line.compare(0, name.size() + 1, name + " ") != 0)
        return false;
    value = line.substr(name.size() + 1);
    return true;
}

bool verifyEd25519(const std::vector<unsigned char>& key, const std::vector<unsigned char>& signature, const std::string& message)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the whole message goes in one call.
    // Only 1 means verified: a mismatch and an error both give other values.
    return publicKey && context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1
        && EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size())
               == 1;
}

bool sameAsciiName(const std::string& a, const char* b)
{
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               // Folds A to Z alone, so the result does not depend on the locale.
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

StatementResult checkModuleStatement(const std::string& text, const std::vector<std::string>& pinnedKeys,
                                     std::uint64_t moduleSize, const std::string& moduleSha256,
                                     std::uint64_t installedRelease)
{
    StatementResult result;
    // The required final newline also means that every find in the loop below succeeds, so end is
    // never npos.
    if (text.size() > kMaxStatementBytes || text.empty() || text.back() != '\n')
        return result;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ModuleStatement& statement = result.statement;
    std::string size, release, signatureLine;
    // An extra, missing or reordered line fails here, and the return leaves check as
    // StatementResult initialises it.
    if (lines.size() != 6 || lines[0] != kHeader || !field(lines[1], "member", statement.member)
        || !field(lines[2], "size", size) || !parseNumber(size, statement.size)
        || !field(lines[3], "sha256", statement.sha256) || !isLowerHex(statement.sha256, 64)
        || !field(lines[4], "release", release) || !parseNumber(release, statement.release)
        || !field(lines[5], "signature ed25519", signatureLine))
        return result;
    const std::size_t space = signatureLine.find(' ');
    statement.key = signatureLine.substr(0, space);
    // Without a space the key takes the whole rest of the line and the signature stays empty,
    // which the length check then refuses.
    const std::string signature = space == std::string::npos ? std::string() : signatureLine.substr(space + 1);
    if (!isLowerHex(statement.key, 2 * kKeyBytes) || !isLowerHex(signature, 2 * kSignatureBytes))
        return result;

    // Until here the key is only what the statement says of itself; a signature that fits it
    // proves nothing unless the key is pinned. The pinned keys must be lower-case hex to match.
    if (std::find(pinnedKeys.begin(), pinnedKeys.end(), statement.key) == pinnedKeys.end()) {
        result.check = StatementCheck::UnknownKey;
        return result;
    }
    // The signed bytes are the first five lines with their newlines. The last line is 18
    // characters of label, 64 of key, a space and 128 of signature, 211 in all, so 212 bytes come
    // off with its newline.
    const std::string signedPart = text.substr(0, text.size() - lines[5].size() - 1);
    if (!verifyEd25519(bytesOfHex(statement.key), bytesOfHex(signature), signedPart)) {
        result.check = StatementCheck::BadSignature;
        return result;
    }
    // Checked after the signature, so a mismatch means a genuine statement for another module.
    // moduleSha256 must be lower-case hex.
    if (!sameAsciiName(statement.member, Names::ParkedModule) || statement.size != moduleSize
        || statement.sha256 != moduleSha256) {
        result.check = StatementCheck::OtherModule;
        return result;
    }
    // An equal release is accepted: with 7 installed, 7 and 8 pass and 6 is older. With 0
    // installed, nothing is older.
    result.check = statement.release < installedRelease ? StatementCheck::OlderRelease : StatementCheck::Accepted;
    return result;
}

std::string describeRefusal(const StatementResult& result, std::uint64_t installedRelease)
{
    const ModuleStatement& statement = result.statement;
    switch (result.check) {
    case StatementCheck::Accepted:
        return {};
    case StatementCheck::Malformed:
        return "its statement is not a version 1 statement of at most " + std::to_string(kMaxStatementBytes) + " bytes";
    case StatementCheck::UnknownKey:
        return "its statement is signed by an unknown key " + statement.key;
    case StatementCheck::BadSignature:
        return "its statement's signature by key " + statement.key + " does not verify";
    case StatementCheck::OtherModule:
        return "its statement is for other bytes (" + statement.member + ", " + std::to_string(statement.size)
             + " bytes, SHA-256 " + statement.sha256 + ")";
    case StatementCheck::OlderRelease:
        return "its release " + std::to_string(statement.release) + " is older than the installed release "
             + std::to_string(installedRelease);
    }
    return {};
}

// parseReleaseRecord reads this back for numbers of up to 18 digits, the most parseNumber takes.
std::string formatInstalledRelease(std::uint64_t release)
{
    return "release " + std::to_string(release) + "\n";
}

std::uint64_t parseInstalledRelease(const std::string& text)
{
    // An unreadable record counts as release 0, the same as a record that says 0;
    // parseReleaseRecord tells the two apart.
    return parseReleaseRecord(text).value_or(0);
}

std::optional<std::uint64_t> parseReleaseRecord(const std::string& text)
{
    std::string value;
    std::uint64_t release = 0;
    // Exactly one newline is taken off: "release 12\n" gives 12, while a second newline would stay
    // in the value and fail parseNumber.
    if (text.size() < 2 || text.back() != '\n' || !field(text.substr(0, text.size() - 1), "release", value)
        || !parseNumber(value, release))
        return std::nullopt;
    return release;
}

} // namespace Zephra::App::Platform
