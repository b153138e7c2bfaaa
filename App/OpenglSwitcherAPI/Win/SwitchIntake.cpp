#include "OpenglSwitcherImpl.h"

#include "DownloadAddresses.h"
#include "LogRecords.h"
#include "ModuleIntake.h"
#include "ModuleLoadCheck.h"
#include "RegularFile.h"
#include "SwitchResult.h"
#include "platform/DigestList.h"
#include "platform/ModuleStatement.h"

#include <QFile>
#include <QFileInfo>

namespace Zephra::App {

bool OpenglSwitcherImpl::takeInModule(const QString& downloadedPath)
{
    if (QFileInfo(downloadedPath).suffix() == QLatin1String("dll")) {
        // A module served bare has no statement: only the digest list can make it trusted.
        removeFileName(statementPathOf(downloadedPath));
        UnpackedModule module;
        module.digest = moduleFileDigest(downloadedPath);
        module.size = QFileInfo(downloadedPath).size();
        return acceptModule(downloadedPath, module);
    }

    const QString output = moduleOutputPath(downloadedPath);
    // A statement left from an earlier download must not stand beside this module.
    removeFileName(statementPathOf(output));
    // A module that cannot be unpacked or written in full is no module: nothing partial stays and
    // the switch hears about it like any other unusable download.
    QString failure;
    const UnpackedModule module = unpackModule(downloadedPath, output, &failure);
    if (!module.ok())
        OSA_LOG(LogRecords::ModuleUnpackFailed)
            << "Cannot unpack the software module from " << softwareModuleUrl().toStdString() << ": "
            << failure.toStdString();
    const bool alive = module.ok() ? acceptModule(output, module) : reportResult(OpenglSwitchResult::UnpackFailed);
    QFile::remove(downloadedPath);
    return alive;
}

bool OpenglSwitcherImpl::acceptModule(const QString& candidate, const UnpackedModule& module)
{
    const std::string url = softwareModuleUrl().toStdString();
    // The digest was taken from the bytes as they were written, so the file is not read again.
    const bool listed = Platform::trustedModuleDigests().contains(module.digest);
    bool trusted = listed;
    if (!listed && module.hasStatement) {
        const std::uint64_t installed = installedModuleRelease();
        const Platform::StatementResult checked = Platform::checkModuleStatement(
            module.statement, Platform::trustedSigningKeys().entries(), static_cast<std::uint64_t>(module.size), module.digest, installed);
        trusted = checked.check == Platform::StatementCheck::Accepted;
        if (checked.check == Platform::StatementCheck::OlderRelease)
            OSA_LOG(LogRecords::ModuleRollbackRefused)
                << "Software module from " << url << " is release " << checked.statement.release
                << ", older than the installed release " << installed << ": it does not replace it";
        if (!trusted)
            OSA_LOG(LogRecords::ModuleStatementRefused)
                << "Software module from " << url << " refused: " << Platform::describeRefusal(checked, installed);
    } else if (!listed) {
        OSA_LOG(LogRecords::ModuleNotTrusted)
            << "Software module from " << url << " refused: its SHA-256 "
            << (module.digest.empty() ? std::string("could not be taken") : module.digest) << " is not among the "
            << Platform::trustedModuleDigests().size() << " trusted digests, and it has no signed statement";
    }
    // The switcher program checks the module again against its statement, which waits beside it.
    if (trusted && module.hasStatement
        && !replaceRegularFile(statementPathOf(candidate), QByteArray::fromStdString(module.statement)) && !listed) {
        OSA_LOG(LogRecords::ModuleUnpackFailed)
            << "Cannot unpack the software module from " << url << ": cannot keep its statement at "
            << statementPathOf(candidate).toStdString();
        trusted = false;
    }
    if (trusted) {
        // Trusted bytes can still be built for another machine; once in place, such a module would
        // stop every start of the host before anything could take it out again.
        const QString loadFailure = moduleLoadFailure(candidate);
        if (loadFailure.isEmpty()) {
            modulePath = candidate;
            return true;
        }
        OSA_LOG(LogRecords::ModuleUnpackFailed)
            << "Cannot unpack the software module from " << url << ": " << loadFailure.toStdString();
        QFile::remove(statementPathOf(candidate));
    }
    QFile::remove(candidate);
    return reportResult(OpenglSwitchResult::UnpackFailed);
}

} // namespace Zephra::App
