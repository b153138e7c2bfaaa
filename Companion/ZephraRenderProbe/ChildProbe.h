#pragma once

#include "ProbeAnswer.h"
#include "ZephraRenderProbeExport.h"
#include "platform/Names.h"

#include <QString>

#include <string>

namespace Zephra::Ogl {

// The probe program shipped next to the host's executable: it creates the context in a process of
// its own, so that a driver that crashes or hangs there cannot take the host with it.
class ZEPHRARENDERPROBE_EXPORT ChildProbe
{
public:
    static constexpr const char* ProgramName = Zephra::App::Names::ProbeProgram;

    struct Result
    {
        bool started = false;  // false: the program could not be started, which says nothing of the driver
        bool answered = false;
        bool hung = false;  // ended at the time limit
        ProbeAnswer answer;
        std::string failure;  // what went wrong when there is no answer: crash, hang or start failure
    };

    // The probe program in the application directory, with the configured time limit.
    ChildProbe();
    ChildProbe(const QString& program, unsigned long timeLimitMs);

    // A copy of the probe program in a folder of its own, beside the OpenGL library it is to load
    // as the host's executable would: its other DLLs and its platform plugin still come from the
    // application directory.
    static ChildProbe copiedAway(const QString& program, unsigned long timeLimitMs);

    Result run() const;

    // OPENGL_SWITCHER_PROBE_TIME_LIMIT_MS of the build; testing builds also take it from the environment.
    static unsigned long configuredTimeLimitMs();

private:
    QString m_program;
    unsigned long m_timeLimitMs;
    bool m_copiedAway = false;
};

} // namespace Zephra::Ogl
