#pragma once

#include "ZephraRenderProbeExport.h"

#include "OglCapability.h"

#include <optional>
#include <string>

namespace Zephra::Ogl {

// The process-wide OpenGL capability probe. The first question creates one real context with an
// offscreen surface, reads GL_VERSION, GL_VENDOR and GL_RENDERER from it and keeps the answers for
// the life of the process. Call it on the GUI thread of a running QGuiApplication.
//
// The context is made in this process, with a marker file in the user's data folder standing while
// it is made. A start that finds the marker (an earlier start died or hung in there) asks the probe
// program next to the executable instead, with a time limit; a crash or hang of that program makes
// GetOglVersion throw a std::exception that says which. Later starts keep asking the program until
// it reports another renderer or driver version. A probe program that cannot be started at all
// says nothing of the driver: the probe is then made in this process again, with the marker raised,
// and the report's notice says why. A marker that cannot be raised (a full or read-only data folder,
// something else planted under its name) would leave no trace of a crash: the probe program is
// asked then too, and the report's markerFailure says why.
class ZEPHRARENDERPROBE_EXPORT OglManager
{
public:
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    // Lets a test host make the probe misbehave or report a chosen machine, without a display.
    struct TestHook
    {
        enum class Version { Real, ThrowStdException, ThrowOther, Level };
        Version version = Version::Real;
        OglCapability level = None;           // returned when version is Level
        std::optional<std::string> renderer;  // returned by GetRenderer instead of the real name
        int delayMs = 0;                      // the answer takes this long, as a slow driver's first context
    };
#endif

    enum class ProbeMode { NotRun, InProcess, Child };

    // What the probe of this process found and how; for diagnostics, it probes nothing itself.
    struct ProbeReport
    {
        ProbeMode mode = ProbeMode::NotRun;
        double milliseconds = 0;
        OglCapability capability = None;
        std::string version;
        std::string vendor;
        std::string renderer;
        std::string failure;  // why the probe program gave no answer; empty otherwise
        std::string notice;   // why a probe meant for the probe program was made in this process
        std::string plantedMarker;  // the marker's path when something other than a file lay there
        std::string markerFailure;  // the marker's path and why it could not be raised; empty when it was
    };

    static OglManager& GetInstance();

    OglCapability GetOglVersion();
    std::string GetRenderer() const;
    ProbeReport GetProbeReport() const;

    // Forgets the kept answers, so that the next question probes again (e.g. after a driver change).
    void Refresh();

#ifdef OPENGL_SWITCHER_TEST_HOOKS
    static void SetTestHook(const TestHook& hook);
    static void ClearTestHook();
#endif

    OglManager(const OglManager&) = delete;
    OglManager& operator=(const OglManager&) = delete;

private:
    OglManager() = default;

    const ProbeReport& probe() const;

    mutable std::optional<ProbeReport> m_probe;
};

} // namespace Zephra::Ogl
