#include "TrustedDigests.h"

#include "OpenglSwitcherConfig.h"
#include "SwitcherFiles.h"
#include "platform/DigestList.h"
#include "platform/ModuleStatement.h"

#include <algorithm>

namespace OpenglSwitcher {

namespace {

namespace Platform = Zephra::App::Platform;

std::vector<std::string> compiledOrOverridden(const char* compiled, [[maybe_unused]] const char* variable)
{
#if OPENGL_SWITCHER_TESTING
    bool isSet = false;
    const std::string overridden = environmentValue(variable, &isSet);
    if (isSet)
        return Platform::parseDigestList(overridden);
#endif
    // A key has the shape of a digest, 64 hex digits: both lists are read by the one parser.
    return Platform::parseDigestList(compiled);
}

// A listed digest vouches for the bytes, not for their release: a module without a statement for
// these bytes counts as release 0, so a listed old module cannot go in below a recorded floor.
ModuleVerdict holdToTheFloor(ModuleVerdict verdict, std::uint64_t installedRelease)
{
    if (verdict.trusted && verdict.release < installedRelease) {
        verdict.trusted = false;
        verdict.refusal = "its release " + std::to_string(verdict.release) + (verdict.statementForTheseBytes ? "" : " (it has no statement for these bytes)")
                        + " is below the installed release " + std::to_string(installedRelease);
    }
    return verdict;
}

} // namespace

std::vector<std::string> trustedDigests()
{
    return compiledOrOverridden(OPENGL_SWITCHER_TRUSTED_SHA256_LIST, "OPENGL_SWITCHER_TRUSTED_SHA256");
}

std::vector<std::string> trustedKeys()
{
    return compiledOrOverridden(OPENGL_SWITCHER_TRUSTED_ED25519_LIST, "OPENGL_SWITCHER_TRUSTED_ED25519");
}

bool isTrusted(const std::string& digest, const std::vector<std::string>& trusted)
{
    return !digest.empty() && std::find(trusted.begin(), trusted.end(), digest) != trusted.end();
}

ModuleVerdict judgeModule(const std::string& digest, std::uint64_t size, const std::optional<std::string>& statement,
                          std::uint64_t installedRelease)
{
    ModuleVerdict verdict;
    verdict.trusted = isTrusted(digest, trustedDigests());
    const std::string untrusted = "SHA-256 " + (digest.empty() ? std::string("unreadable") : digest) + " is not trusted, and ";
    if (!statement) {
        if (!verdict.trusted)
            verdict.refusal = untrusted + "it has no statement";
        return holdToTheFloor(verdict, installedRelease);
    }
    const Platform::StatementResult checked =
        Platform::checkModuleStatement(*statement, trustedKeys(), size, digest, installedRelease);
    const bool forTheseBytes =
        checked.check == Platform::StatementCheck::Accepted || checked.check == Platform::StatementCheck::OlderRelease;
    verdict.statementForTheseBytes = forTheseBytes;
    if (forTheseBytes)
        verdict.release = checked.statement.release;
    if (!verdict.trusted && checked.check != Platform::StatementCheck::Accepted)
        verdict.refusal = untrusted + Platform::describeRefusal(checked, installedRelease);
    verdict.trusted = verdict.trusted || checked.check == Platform::StatementCheck::Accepted;
    return holdToTheFloor(verdict, installedRelease);
}

} // namespace OpenglSwitcher
