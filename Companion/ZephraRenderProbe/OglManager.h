#pragma once

#include "ZephraRenderProbeExport.h"

#include "OglCapability.h"

#include <optional>
#include <string>

namespace Zephra::Ogl {

// The process-wide OpenGL capability probe. The first question creates one real context with an
// offscreen surface, reads GL_VERSION and GL_RENDERER from it and keeps both answers for the life
// of the process. Call it on the GUI thread of a running QGuiApplication.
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
    };
#endif

    static OglManager& GetInstance();

    OglCapability GetOglVersion();
    std::string GetRenderer() const;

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

    struct Probe
    {
        OglCapability capability = None;
        std::string renderer;
    };

    const Probe& probe() const;

    mutable std::optional<Probe> m_probe;
};

} // namespace Zephra::Ogl
