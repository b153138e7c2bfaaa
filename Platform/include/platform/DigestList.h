#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace Zephra::App::Platform {

// The trusted SHA-256 digests of a list as the build or a test gives it: entries separated by
// commas, semicolons or white space, in any mix; each is lower-cased, and one that is not 64 hex
// digits is dropped. The library and the switcher program both read their lists through this.
std::vector<std::string> parseDigestList(const std::string& list);

// A digest's bytes as the lists write them: lower-case hex, two digits a byte.
std::string lowerHex(const unsigned char* bytes, std::size_t size);

// One parsed list of digests (or of Ed25519 keys, which have the same shape), looked up without
// walking it.
class TrustedList
{
public:
    explicit TrustedList(const std::string& text);

    // The well-formed entries in the order the list gives them.
    const std::vector<std::string>& entries() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    // True when the lower-case hex digest is listed; an empty one, a digest that could not be
    // taken, never is.
    bool contains(const std::string& digest) const;

private:
    std::vector<std::string> m_entries;
    std::unordered_set<std::string> m_lookup;
};

// The list this text gives, parsed the first time any thread asks for it and kept until the
// process ends, so that asking again costs a look-up, not a parse. Safe from any thread.
const TrustedList& trustedList(const std::string& text);

// The trusted SHA-256 digests of software modules, and the makers' pinned Ed25519 public keys
// whose signed statements make a module trusted: the lists the build was configured with, or in
// testing builds the value of OPENGL_SWITCHER_TRUSTED_SHA256 / OPENGL_SWITCHER_TRUSTED_ED25519
// whenever that variable is set, also to nothing. The library and the switcher program both ask
// these.
const TrustedList& trustedModuleDigests();
const TrustedList& trustedSigningKeys();

} // namespace Zephra::App::Platform
