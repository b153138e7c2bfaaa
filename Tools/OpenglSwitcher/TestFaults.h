#pragma once

#include "OpenglSwitcherConfig.h"

namespace OpenglSwitcher {

class SwitcherLog;

// Faults a test asks a run for through the environment: stop after a numbered step, fail the step
// with a given number, refuse every replacing rename. Only testing builds read them; in any other
// build every member is an empty inline, so that no fault path is compiled into a release.
class TestFaults
{
public:
#if OPENGL_SWITCHER_TESTING
    void readEnvironment();
    // Ends the process with ExitStoppedForTest when the step just done is the one to stop after.
    void stepDone(int step, SwitcherLog& log) const;
    // True, once, when the step about to be made is the one to fail.
    bool failsStep(int step);
    bool refusesReplace() const { return m_refuseReplace; }

private:
    int m_stopAfterStep = -1;
    int m_failStep = -1;
    bool m_refuseReplace = false;
#else
    void readEnvironment() {}
    void stepDone(int, SwitcherLog&) const {}
    static constexpr bool failsStep(int) { return false; }
    static constexpr bool refusesReplace() { return false; }
#endif
};

} // namespace OpenglSwitcher
