#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OpenglSwitcher {

// The compiled-in list, or in testing builds the OPENGL_SWITCHER_TRUSTED_SHA256 environment value when it is set.
std::vector<std::string> trustedDigests();

// The makers' pinned Ed25519 public keys (hex), or in testing builds OPENGL_SWITCHER_TRUSTED_ED25519 when it is set.
std::vector<std::string> trustedKeys();

bool isTrusted(const std::string& digest, const std::vector<std::string>& trusted);

struct ModuleVerdict
{
    bool trusted = false;
    std::uint64_t release = 0;  // the statement's release when it speaks for these bytes, else 0
    bool statementForTheseBytes = false;
    std::string refusal;        // why not, for the log
};

// Judges the copy of a module by its digest and size, with the statement that came with it (none
// for a module without one): trusted when the digest is listed or a pinned key signed a statement
// for exactly these bytes, and in either case its release (0 without a statement for these bytes)
// is not below the installed one.
ModuleVerdict judgeModule(const std::string& digest, std::uint64_t size, const std::optional<std::string>& statement,
                          std::uint64_t installedRelease);

} // namespace OpenglSwitcher
