#include "TrustedDigests.h"

#include "OpenglSwitcherConfig.h"
#include "SwitcherFiles.h"
#include "platform/DigestList.h"

#include <algorithm>

namespace OpenglSwitcher {

std::vector<std::string> trustedDigests()
{
#if OPENGL_SWITCHER_TESTING
    bool isSet = false;
    const std::string overridden = environmentValue("OPENGL_SWITCHER_TRUSTED_SHA256", &isSet);
    if (isSet)
        return Zephra::App::Platform::parseDigestList(overridden);
#endif
    return Zephra::App::Platform::parseDigestList(OPENGL_SWITCHER_TRUSTED_SHA256_LIST);
}

bool isTrusted(const std::string& digest, const std::vector<std::string>& trusted)
{
    return !digest.empty() && std::find(trusted.begin(), trusted.end(), digest) != trusted.end();
}

} // namespace OpenglSwitcher
