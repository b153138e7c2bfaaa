/*
 * Decides whether a module may be installed, from its digest, its size and an optional signed
 * statement. Either a listed digest or an accepted statement earns trust, and both exits of the
 * judgement then pass through one release check that can only withdraw it. The refusal text is
 * filled along the way, so an untrusted verdict carries its reason.
 */
#include "TrustedDigests.h"

#include "platform/DigestList.h"
#include "platform/ModuleStatement.h"

namespace OpenglSwitcher {

namespace {

namespace Platform = Zephra::App::Platform;

// A listed digest vouches for the bytes, not for their release: a module without a statement for
// these bytes counts as release 0, so a listed old module cannot go in below a recorded floor.
ModuleVerdict holdToTheFloor(ModuleVerdict verdict, std::uint64_t installedRelease)
{
    // An equal release passes, so the installed module can be put in again; with an installed
    // release of 0 nothing is below the floor. An already untrusted verdict keeps its earlier
    // refusal.
    if (verdict.trusted && verdict.release < installedRelease) {
        verdict.trusted = false;
        verdict.refusal = "its release " + std::to_string(verdict.release) + (verdict.statementForTheseBytes ? "" : " (it has no statement for these bytes)")
                        + " is below the installed release " + std::to_string(installedRelease);
    }
    return verdict;
}

} // namespace

bool isTrusted(const std::string& digest)
{
    return Platform::trustedModuleDigests().contains(digest);
}

ModuleVerdict judgeModule(const std::string& digest, std::uint64_t size, const std::optional<std::string>& statement,
                          std::uint64_t installedRelease)
{
    ModuleVerdict verdict;
    verdict.trusted = isTrusted(digest);
    const std::string untrusted = "SHA-256 " + (digest.empty() ? std::string("unreadable") : digest) + " is not trusted, and ";
    if (!statement) {
        if (!verdict.trusted)
            verdict.refusal = untrusted + "it has no statement";
        return holdToTheFloor(verdict, installedRelease);
    }
    const Platform::StatementResult checked =
        Platform::checkModuleStatement(*statement, Platform::trustedSigningKeys().entries(), size, digest, installedRelease);
    // OlderRelease counts too, so that a listed digest is held to its real release: with statement
    // release 4 and 7 installed, the verdict arrives at the floor trusted and leaves refused,
    // naming 4 rather than 0.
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
