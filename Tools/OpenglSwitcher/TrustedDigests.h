#pragma once

#include <string>
#include <vector>

namespace OpenglSwitcher {

// The compiled-in list, or in testing builds the OPENGL_SWITCHER_TRUSTED_SHA256 environment value when it is set.
std::vector<std::string> trustedDigests();

bool isTrusted(const std::string& digest, const std::vector<std::string>& trusted);

} // namespace OpenglSwitcher
