#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace OpenglSwitcher {

// True when the lower-case hex digest is on the build's trusted list (in testing builds, the
// OPENGL_SWITCHER_TRUSTED_SHA256 environment value when it is set); the library asks the same list.
bool isTrusted(const std::string& digest);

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
