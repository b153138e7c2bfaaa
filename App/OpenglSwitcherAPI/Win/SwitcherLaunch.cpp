#include "OpenglSwitcherImpl.h"

#include "ImplementationFiles.h"
#include "Platform.h"
#include "SwitchLog.h"
#include "SwitchResult.h"

#include <FileSystemAccess.h>
#include <ioPath.h>

#include <glog/logging.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <vector>

namespace Zephra::App {

namespace {

// One element of the switcher program's command line; a path is quoted in the Windows form.
struct Argument
{
    QString text;
    bool isPath;
};

// The one place the command line is turned into both forms a launch needs: the joined parameter
// string with quoted paths (Windows) and the plain argument list (POSIX).
void setCommandLine(const std::vector<Argument>& commandLine, Platform::LaunchRequest& request)
{
    QStringList joined;
    request.arguments.clear();
    for (const Argument& argument : commandLine) {
        joined << (argument.isPath ? QLatin1Char('"') + argument.text + QLatin1Char('"') : argument.text);
        request.arguments.push_back(argument.text.toStdWString());
    }
    request.parameters = joined.join(QLatin1Char(' ')).toStdWString();
}

bool mustElevate()
{
    const bool writable = Util::CanCreateFileIn(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QSysInfo::WindowsVersion >= QSysInfo::WV_VISTA && !writable;
    QT_WARNING_POP
#else
    return !writable;
#endif
}

} // namespace

bool OpenglSwitcherImpl::launchSwitcher()
{
    const QString program = pathInApplicationDir(switcherProgramFileName());
    if (!QFileInfo(program).exists()) {
        google::LogMessage(kSwitchLogSource, 360, google::GLOG_ERROR).stream()
            << "OpenGL implementation switcher application not found";
        reportResult(OpenglSwitchResult::SwitcherNotFound);
        return false;
    }

    const bool downloaded = OpenglSwitchHelper::downloadedSoftwareImplementationExist();
    const bool installed = OpenglSwitchHelper::softwareImplementationExist();
    const OpenglImplementation requested = OpenglSwitchHelper::requestedImplementation();
    const bool haveModule = !modulePath.isEmpty();

    bool launch = false;
    bool passModule = false;
    if (requested == OpenglImplementation::Software) {
        launch = badModule || (!installed && (downloaded || haveModule));
        passModule = haveModule;
    } else if (requested == OpenglImplementation::System) {
        launch = installed && !downloaded;
    }
    if (!launch) {
        reportResult(OpenglSwitchResult::SwitchSucceeded);
        return true;
    }

    std::vector<Argument> commandLine;
    if (passModule)
        commandLine.insert(commandLine.end(), {{QStringLiteral("--downloaded_module"), false}, {modulePath, true}});
    commandLine.push_back({QStringLiteral("--switch"), false});
    if (badModule)
        commandLine.insert(commandLine.end(), {{QStringLiteral("--bad_dll"), false},
                                               {pathInApplicationDir(softwareModuleFileName()), true}});

    ioPath nativeProgram;
    nativeProgram = program.toUtf8().constData();
    Platform::LaunchRequest request;
    request.program = nativeProgram.make_preferred().wstring();
    setCommandLine(commandLine, request);
    request.directory = QCoreApplication::applicationDirPath().toStdWString();
    request.elevated = mustElevate();

    const Platform::StartResult started = Platform::startProcess(request);
    if (!started.started) {
        google::LogMessage(kSwitchLogSource, 430, google::GLOG_INFO).stream()
            << "OpenGL implementation switcher application hasn't launched successfully: " << started.errorCode;
        reportResult(OpenglSwitchResult::CannotRunSwitcher);
        return false;
    }
    google::LogMessage(kSwitchLogSource, 415, google::GLOG_INFO).stream()
        << "OpenGL implementation switcher application is successfully launched";

    const Platform::WaitResult waited = Platform::waitForExitAndClose(started.process);
    if (!waited.ended) {
        google::LogMessage(kSwitchLogSource, 422, google::GLOG_ERROR).stream()
            << "Waiting for the calling application to terminate timed out (or failed). Something must have "
               "gone terribly wrong.";
        reportResult(OpenglSwitchResult::SwitcherFailed);
        return false;
    }
    // A program that failed or was killed has not switched anything, and the module it was given
    // stays with this object, whose end deletes it.
    if (!waited.succeeded()) {
        google::LogMessage(kSwitchLogSource, 426, google::GLOG_ERROR).stream()
            << "OpenGL implementation switcher application failed: "
            << (waited.signalled ? "ended by signal " : "exit code ") << waited.exitCode;
        reportResult(OpenglSwitchResult::SwitcherFailed);
        return false;
    }
    // The module is the switcher program's now; this object no longer deletes it.
    modulePath.clear();
    reportResult(OpenglSwitchResult::SwitchSucceeded);
    return true;
}

} // namespace Zephra::App
