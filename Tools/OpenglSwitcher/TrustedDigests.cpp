#include "TrustedDigests.h"

#include "OpenglSwitcherConfig.h"
#include "SwitcherFiles.h"

#include <algorithm>
#include <cctype>

namespace OpenglSwitcher {

std::vector<std::string> parseDigestList(const std::string& list)
{
    std::vector<std::string> digests;
    std::string current;
    auto flush = [&] {
        const bool wellFormed = current.size() == 64
            && std::all_of(current.begin(), current.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
        if (wellFormed)
            digests.push_back(current);
        current.clear();
    };
    for (char c : list) {
        if (c == ',' || c == ';')
            flush();
        else if (!std::isspace(static_cast<unsigned char>(c)))
            current += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    flush();
    return digests;
}

std::vector<std::string> trustedDigests()
{
#if OPENGL_SWITCHER_TESTING
    bool isSet = false;
    const std::string overridden = environmentValue("OPENGL_SWITCHER_TRUSTED_SHA256", &isSet);
    if (isSet)
        return parseDigestList(overridden);
#endif
    return parseDigestList(OPENGL_SWITCHER_TRUSTED_SHA256_LIST);
}

bool isTrusted(const std::string& digest, const std::vector<std::string>& trusted)
{
    return !digest.empty() && std::find(trusted.begin(), trusted.end(), digest) != trusted.end();
}

} // namespace OpenglSwitcher
