#include "OpenglSwitcherImpl.h"

#include "ModuleIntake.h"
#include "SwitchResult.h"

#include <QFile>
#include <QFileInfo>

namespace Zephra::App {

void OpenglSwitcherImpl::takeInModule(const QString& downloadedPath)
{
    if (QFileInfo(downloadedPath).suffix() == QLatin1String("dll")) {
        acceptModule(downloadedPath);
        return;
    }

    QByteArray data;
    if (!extractModule(downloadedPath, data)) {
        reportResult(OpenglSwitchResult::UnpackFailed);
        QFile::remove(downloadedPath);
        return;
    }

    const QString output = moduleOutputPath(downloadedPath);
    // A module that cannot be written in full is no module: nothing partial stays and the switch
    // hears about it like any other unusable download.
    if (writeModuleFile(output, data)) {
        data.clear();
        acceptModule(output);
    } else {
        reportResult(OpenglSwitchResult::UnpackFailed);
    }
    QFile::remove(downloadedPath);
}

void OpenglSwitcherImpl::acceptModule(const QString& candidate)
{
    if (isTrustedModule(candidate)) {
        modulePath = candidate;
        return;
    }
    QFile::remove(candidate);
    reportResult(OpenglSwitchResult::UnpackFailed);
}

} // namespace Zephra::App
