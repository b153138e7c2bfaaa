/*
 * Runs the probe program as a child process and sorts the outcome into a Result: not started,
 * started without an answer, or answered. run() builds the launch request, waits under the time
 * limit and parses the child's captured output only after a zero exit code. Each failing path
 * returns with failure set and answer at its defaults, so a caller checks started first and
 * answered next.
 */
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

// Tests the two top bits: 3221225477 gives "exit code 3221225477 (0xC0000005)", while 3 stays
// "exit code 3".
std::string exitCodeText(unsigned long code)
{
    // Windows ends a crashed process with its exception code, which reads best in hex.
    if ((code & 0xC0000000UL) == 0xC0000000UL) {
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%08lX", code);
        return "exit code " + std::to_string(code) + " (" + hex + ")";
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
        // Arguments and parameters carry the same option, once as a list and once as a single
        // string.
        request.arguments = {P::toNative(L"-platform"), P::toNative(platform.toStdWString())};
        request.parameters = P::toNative(L"-platform " + platform.toStdWString());
    }
    request.directory = P::toNative(QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdWString());

    const P::TimedRun run = P::runWithTimeLimit(request, m_timeLimitMs);
    Result result;
    switch (run.end) {
    // The only outcome that leaves started false; OglManager then probes in its own process
    // instead of blaming the driver.
    case P::TimedRun::End::NotStarted:
        result.failure = "the OpenGL probe process failed to start: " + m_program.toStdString() + " (error "
                         + std::to_string(run.errorCode) + ")";
        return result;
    case P::TimedRun::End::TimedOut:
        result.started = true;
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
    // A zero exit code alone is not enough: the output must also parse as an answer, or the child
    // counts as having given none.
    if (!ProbeAnswer::fromJson(QByteArray::fromStdString(run.output), result.answer)) {
        result.failure = "the OpenGL probe process ended without an answer (exit code 0)";
        return result;
    }
    result.answered = true;
    return result;
}

} // namespace Zephra::Ogl
