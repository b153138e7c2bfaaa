#include "ChildProbe.h"

#include "OpenglSwitcherConfig.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

namespace Zephra::Ogl {

namespace {

namespace P = Zephra::App::Platform;

// What the Windows loader's failures mean; it ends a process whose imports it cannot satisfy with
// one of these before main.
const char* loaderStatusText(unsigned long code)
{
    switch (code) {
    case 0xC0000135UL:
        return "a DLL it needs was not found";
    case 0xC000007BUL:
        return "a DLL it needs is not an image this process can load, such as a 32-bit DLL";
    case 0xC0000139UL:
        return "an entry point it needs is missing from a DLL";
    case 0xC0000142UL:
        return "a DLL it needs failed to initialise";
    default:
        return nullptr;
    }
}

std::string exitCodeText(unsigned long code)
{
    // Windows ends a crashed process with its exception code, which reads best in hex.
    if ((code & 0xC0000000UL) == 0xC0000000UL) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%08lX", code);
        const char* meaning = loaderStatusText(code);
        return "exit code " + std::to_string(code) + " (" + hex + (meaning ? std::string(": ") + meaning : std::string())
               + ")";
    }
    return "exit code " + std::to_string(code);
}

} // namespace

ChildProbe::ChildProbe()
    : ChildProbe(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(ProgramName),
                 configuredTimeLimitMs())
{
}

ChildProbe::ChildProbe(const QString& program, unsigned long timeLimitMs)
    : m_program(program)
    , m_timeLimitMs(timeLimitMs)
{
}

ChildProbe ChildProbe::copiedAway(const QString& program, unsigned long timeLimitMs)
{
    ChildProbe probe(program, timeLimitMs);
    probe.m_copiedAway = true;
    return probe;
}

unsigned long ChildProbe::configuredTimeLimitMs()
{
    unsigned long limit = OPENGL_SWITCHER_PROBE_TIME_LIMIT_MS;
#if OPENGL_SWITCHER_TESTING
    bool ok = false;
    const unsigned long fromEnvironment = qEnvironmentVariable("OPENGL_SWITCHER_PROBE_TIME_LIMIT_MS").toULong(&ok);
    // Text that is not a number, or 0, leaves the built-in limit in place.
    if (ok && fromEnvironment > 0)
        limit = fromEnvironment;
#endif
    return limit;
}

ChildProbe::Result ChildProbe::run() const
{
    // The child runs on the platform the host runs on, whatever made Qt choose it.
    const QString platform = QGuiApplication::platformName();
    P::LaunchRequest request;
    request.program = P::toNative(QDir::toNativeSeparators(m_program).toStdWString());
    if (!platform.isEmpty()) {
        request.arguments = {P::toNative(L"-platform"), P::toNative(platform.toStdWString())};
        request.parameters = P::toNative(L"-platform " + platform.toStdWString());
    }
    const QString applicationDir = QCoreApplication::applicationDirPath();
    request.directory = P::toNative(QDir::toNativeSeparators(applicationDir).toStdWString());
    if (m_copiedAway) {
        // Qt looks for its plugins beside the executable, which is not where they are any more.
        const std::wstring plugins = QDir::toNativeSeparators(applicationDir + QLatin1String("/platforms")).toStdWString();
        request.arguments.insert(request.arguments.end(), {P::toNative(L"-platformpluginpath"), P::toNative(plugins)});
        if (!request.parameters.empty())
            request.parameters += P::toNative(L" ");
        request.parameters += P::toNative(L"-platformpluginpath \"" + plugins + L"\"");
        request.libraryFolder = request.directory;
    }

    const P::TimedRun run = P::runWithTimeLimit(request, m_timeLimitMs);
    Result result;
    switch (run.end) {
    case P::TimedRun::End::NotStarted:
        result.failure = "the OpenGL probe process failed to start: " + m_program.toStdString() + " (error "
                         + std::to_string(run.errorCode) + ")";
        return result;
    case P::TimedRun::End::TimedOut:
        result.started = true;
        result.hung = true;
        result.failure = "the OpenGL probe process hung: no answer within the time limit of "
                         + std::to_string(m_timeLimitMs) + " ms, so it was ended";
        return result;
    case P::TimedRun::End::Signalled:
        result.started = true;
        result.failure = "the OpenGL probe process crashed: signal " + std::to_string(run.signal);
        return result;
    case P::TimedRun::End::Exited:
        result.started = true;
        break;
    }
    if (run.exitCode != 0) {
        result.failure = "the OpenGL probe process crashed: " + exitCodeText(run.exitCode);
        return result;
    }
    if (!ProbeAnswer::fromJson(QByteArray::fromStdString(run.output), result.answer)) {
        result.failure = "the OpenGL probe process ended without an answer (exit code 0)";
        return result;
    }
    result.answered = true;
    return result;
}

} // namespace Zephra::Ogl
