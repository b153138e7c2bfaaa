#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Zephra::App::Platform {

// The trusted SHA-256 digests of a list as the build or a test gives it: entries separated by
// commas, semicolons or white space, in any mix; each is lower-cased, and one that is not 64 hex
// digits is dropped. The library and the switcher program both read their lists through this.
std::vector<std::string> parseDigestList(const std::string& list);

// A digest's bytes as the lists write them: lower-case hex, two digits a byte.
std::string lowerHex(const unsigned char* bytes, std::size_t size);

} // namespace Zephra::App::Platform
