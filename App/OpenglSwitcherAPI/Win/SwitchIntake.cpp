#include "OpenglSwitcherImpl.h"

#include "ModuleIntake.h"
#include "SwitchResult.h"

#include <QFile>
#include <QFileInfo>

namespace Zephra::App {

bool OpenglSwitcherImpl::takeInModule(const QString& downloadedPath)
{
    if (QFileInfo(downloadedPath).suffix() == QLatin1String("dll"))
        return acceptModule(downloadedPath);

    QByteArray data;
    if (!extractModule(downloadedPath, data)) {
        const bool alive = reportResult(OpenglSwitchResult::UnpackFailed);
        QFile::remove(downloadedPath);
        return alive;
    }

    const QString output = moduleOutputPath(downloadedPath);
    // A module that cannot be written in full is no module: nothing partial stays and the switch
    // hears about it like any other unusable download.
    bool alive = true;
    if (writeModuleFile(output, data)) {
        data.clear();
        alive = acceptModule(output);
    } else {
        alive = reportResult(OpenglSwitchResult::UnpackFailed);
    }
    QFile::remove(downloadedPath);
    return alive;
}

bool OpenglSwitcherImpl::acceptModule(const QString& candidate)
{
    if (isTrustedModule(candidate)) {
        modulePath = candidate;
        return true;
    }
    QFile::remove(candidate);
    return reportResult(OpenglSwitchResult::UnpackFailed);
}

} // namespace Zephra::App
