#include "OglManager.h"

#include "ChildProbe.h"
#include "ContextProbe.h"
#include "ProbeMarker.h"

#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace Zephra::Ogl {

namespace {

#ifdef OPENGL_SWITCHER_TEST_HOOKS
std::optional<OglManager::TestHook> g_hook;
#endif

void takeAnswer(const ProbeAnswer& answer, OglManager::ProbeReport& report)
{
    report.capability = answer.capability;
    report.version = answer.version;
    report.vendor = answer.vendor;
    report.renderer = answer.renderer;
}

// The child's answer keeps the marker while the driver is the one that took a start down, and
// removes it once another driver answers, so that the next start probes in-process again.
void probeInChild(const ProbeMarker& marker, OglManager::ProbeReport& report)
{
    report.mode = OglManager::ProbeMode::Child;
    const ChildProbe::Result result = ChildProbe().run();
    if (!result.started) {
        // Filling notice rather than failure makes probe() go on to the in-process probe.
        report.notice = result.failure;
        return;
    }
    if (!result.answered) {
        report.failure = result.failure;
        return;
    }
    takeAnswer(result.answer, report);
    // Without both renderer and version there is nothing to compare, so the marker stays as it is.
    const ProbeMarker::Driver answered{result.answer.renderer, result.answer.version};
    if (!answered.known())
        return;
    // The first known driver is recorded and the marker kept; a later answer with, say, a new
    // version string lowers it.
    const ProbeMarker::Driver recorded = marker.recordedDriver();
    if (!recorded.known())
        marker.recordDriver(answered);
    else if (!(recorded == answered))
        marker.lower();
}

} // namespace

OglManager& OglManager::GetInstance()
{
    static OglManager instance;
    return instance;
}

#ifdef OPENGL_SWITCHER_TEST_HOOKS
void OglManager::SetTestHook(const TestHook& hook)
{
    g_hook = hook;
}

void OglManager::ClearTestHook()
{
    g_hook.reset();
}
#endif

void OglManager::Refresh()
{
    m_probe.reset();
}

OglCapability OglManager::GetOglVersion()
{
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    if (g_hook) {
        if (g_hook->delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(g_hook->delayMs));
        switch (g_hook->version) {
        case TestHook::Version::ThrowStdException:
            throw std::runtime_error("OglManager test hook: probe failure");
        case TestHook::Version::ThrowOther:
            throw 42;
        case TestHook::Version::Level:
            return g_hook->level;
        // Real keeps the delay but then takes the normal path.
        case TestHook::Version::Real:
            break;
        }
    }
#endif
    const ProbeReport& report = probe();
    if (!report.failure.empty())
        throw std::runtime_error(report.failure);
    return report.capability;
}

std::string OglManager::GetRenderer() const
{
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    if (g_hook && g_hook->renderer)
        return *g_hook->renderer;
#endif
    return probe().renderer;
}

OglManager::ProbeReport OglManager::GetProbeReport() const
{
    return m_probe ? *m_probe : ProbeReport();
}

const OglManager::ProbeReport& OglManager::probe() const
{
    if (m_probe)
        return *m_probe;

    QElapsedTimer timer;
    timer.start();
    ProbeReport report;
    const ProbeMarker marker;
    // Whatever else lies under the marker's name is no marker, and is never written through.
    const bool planted = marker.planted();
    if (planted)
        report.plantedMarker = marker.path().toStdString();
    const bool markerStands = marker.exists();
    // A marker that another instance raised a moment ago is its probe at work, not a crash.
    const bool anotherProbing = markerStands && marker.raisedByRunningProbe(ChildProbe::configuredTimeLimitMs());
    // Before either probe: the child inherits it, and this process's own contexts, the host's
    // included, then load the same OpenGL as the probe did.
    useOpenglBesideTheExecutable();
    if (markerStands && !anotherProbing)
        probeInChild(marker, report);
    if (report.mode != ProbeMode::Child || !report.notice.empty()) {
        std::string unraised;
        if (!anotherProbing)
            unraised = planted ? std::string("something other than a file lies under its name") : marker.raise();
        // Without the marker a crash in the driver would take this start down and leave the next one
        // none the wiser: the probe program takes that risk, unless it has just failed to start.
        if (!unraised.empty())
            report.markerFailure = QDir::toNativeSeparators(marker.path()).toStdString() + ": " + unraised;
        if (!unraised.empty() && report.mode != ProbeMode::Child)
            probeInChild(marker, report);
        if (report.mode != ProbeMode::Child || !report.notice.empty()) {
            report.mode = ProbeMode::InProcess;
            takeAnswer(probeContext(), report);
            if (!anotherProbing && unraised.empty())
                marker.lower();
        }
    }
    report.milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    m_probe = report;
    return *m_probe;
}

} // namespace Zephra::Ogl
