#include "OpenglSwitcherImpl.h"

#include "ImplementationFiles.h"
#include "LogRecords.h"
#include "platform/Platform.h"
#include "SwitchResult.h"

#include <FileSystemAccess.h>

#include <QCoreApplication>
#include <QOperatingSystemVersion>

#include <vector>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Zephra::App {

namespace {

// One element of the switcher program's command line, in native form; a path is quoted in the
// Windows form.
struct Argument
{
    Platform::NativeString text;
    bool isPath;
};

Argument option(const wchar_t* name)
{
    return {Platform::toNative(name), false};
}

// The one place the command line is turned into both forms a launch needs: the joined parameter
// string with quoted paths (Windows) and the plain argument list (POSIX).
void setCommandLine(const std::vector<Argument>& commandLine, Platform::LaunchRequest& request)
{
    const Platform::NativeString quote = Platform::toNative(L"\"");
    request.parameters.clear();
    request.arguments.clear();
    for (const Argument& argument : commandLine) {
        if (!request.parameters.empty())
            request.parameters += Platform::toNative(L" ");
        request.parameters += argument.isPath ? quote + argument.text + quote : argument.text;
        request.arguments.push_back(argument.text);
    }
}

#ifdef Q_OS_WIN
bool applicationDirIsWritable()
{
    return Util::CanCreateFileIn(QCoreApplication::applicationDirPath());
}
#else
// Qt cannot name a folder whose name is not valid UTF-8, so the write test reaches the
// application directory through a descriptor of it, which works for every name.
bool applicationDirIsWritable()
{
    const int folder = ::open(nativeApplicationDir().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool writable = Util::CanCreateFileIn(QStringLiteral("/proc/self/fd/%1").arg(folder));
    ::close(folder);
    return writable;
}
#endif

bool mustElevate()
{
    const bool writable = applicationDirIsWritable();
#ifdef Q_OS_WIN
    // Elevation ("runas") exists from Vista (Windows 6.0) on; an older Windows starts the switcher
    // as the user.
    static const QOperatingSystemVersion vista(QOperatingSystemVersion::Windows, 6, 0);
    return QOperatingSystemVersion::current() >= vista && !writable;
#else
    return !writable;
#endif
}

} // namespace

bool OpenglSwitcherImpl::launchSwitcher()
{
    if (!existsInApplicationDir(switcherProgramFileName())) {
        OSA_LOG(LogRecords::SwitcherNotFound)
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
        commandLine.insert(commandLine.end(),
                           {option(L"--downloaded_module"), {Platform::toNative(modulePath.toStdWString()), true}});
    commandLine.push_back(option(L"--switch"));
    if (badModule)
        commandLine.insert(commandLine.end(), {option(L"--bad_dll"),
                                               {nativePathInApplicationDir(activeModuleFileName()).native(), true}});

    Platform::LaunchRequest request;
    request.program = preferredPathInApplicationDir(switcherProgramFileName()).native();
    setCommandLine(commandLine, request);
    request.directory = nativeApplicationDir().native();
    request.elevated = mustElevate();

    const Platform::StartResult started = Platform::startProcess(request);
    if (!started.started) {
        OSA_LOG(LogRecords::SwitcherNotLaunched)
            << "OpenGL implementation switcher application hasn't launched successfully: " << started.errorCode;
        reportResult(OpenglSwitchResult::CannotRunSwitcher);
        return false;
    }
    OSA_LOG(LogRecords::SwitcherLaunched)
        << "OpenGL implementation switcher application is successfully launched";

    const Platform::WaitResult waited = Platform::waitForExitAndClose(started.process);
    if (!waited.ended) {
        OSA_LOG(LogRecords::SwitcherWaitFailed)
            << "Waiting for the calling application to terminate timed out (or failed). Something must have "
               "gone terribly wrong.";
        reportResult(OpenglSwitchResult::SwitcherFailed);
        return false;
    }
#ifndef Q_OS_WIN
    // pkexec ends with 127 when the user is not authorized and with 126 when its prompt was
    // dismissed: the elevation was refused and the switcher program never started, as when
    // ShellExecuteExW fails on Windows.
    if (request.elevated && waited.ended && !waited.signalled && (waited.exitCode == 126 || waited.exitCode == 127)) {
        OSA_LOG(LogRecords::SwitcherNotLaunched)
            << "OpenGL implementation switcher application hasn't launched successfully: " << waited.exitCode;
        reportResult(OpenglSwitchResult::CannotRunSwitcher);
        return false;
    }
#endif
    // A program that failed or was killed has not switched anything, and the module it was given
    // stays with this object, whose end deletes it.
    if (!waited.succeeded()) {
        OSA_LOG(LogRecords::SwitcherFailed)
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
