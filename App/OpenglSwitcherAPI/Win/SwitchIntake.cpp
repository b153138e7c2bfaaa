#include "OpenglSwitcherImpl.h"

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
    const std::string digest = unpackModule(downloadedPath, output);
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
    return reportResult(OpenglSwitchResult::UnpackFailed);
}

} // namespace Zephra::App
