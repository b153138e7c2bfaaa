#include "OpenglSwitcherImpl.h"

#include "DownloadAddresses.h"
#include "LogRecords.h"
#include "ModuleIntake.h"
#include "SwitchResult.h"

#include <QFile>
#include <QFileInfo>

namespace Zephra::App {

bool OpenglSwitcherImpl::takeInModule(const QString& downloadedPath)
{
    if (QFileInfo(downloadedPath).suffix() == QLatin1String("dll"))
        return acceptModule(downloadedPath, moduleFileDigest(downloadedPath));

    const QString output = moduleOutputPath(downloadedPath);
    // A module that cannot be unpacked or written in full is no module: nothing partial stays and
    // the switch hears about it like any other unusable download.
    QString failure;
    const std::string digest = unpackModule(downloadedPath, output, &failure);
    if (digest.empty())
        OSA_LOG(LogRecords::ModuleUnpackFailed)
            << "Cannot unpack the software module from " << softwareModuleUrl().toStdString() << ": "
            << failure.toStdString();
    const bool alive = digest.empty() ? reportResult(OpenglSwitchResult::UnpackFailed) : acceptModule(output, digest);
    QFile::remove(downloadedPath);
    return alive;
}

bool OpenglSwitcherImpl::acceptModule(const QString& candidate, const std::string& digest)
{
    // The digest was taken from the bytes as they were written, so the file is not read again.
    if (isTrustedDigest(digest)) {
        modulePath = candidate;
        return true;
    }
    QFile::remove(candidate);
    OSA_LOG(LogRecords::ModuleNotTrusted)
        << "Software module from " << softwareModuleUrl().toStdString() << " refused: its SHA-256 "
        << (digest.empty() ? std::string("could not be taken") : digest) << " is not among the "
        << trustedModuleDigests().size() << " trusted digests";
    return reportResult(OpenglSwitchResult::UnpackFailed);
}

} // namespace Zephra::App
