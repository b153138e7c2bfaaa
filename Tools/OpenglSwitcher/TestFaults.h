#pragma once

#include "OpenglSwitcherConfig.h"

namespace OpenglSwitcher {

class SwitcherLog;

// Faults a test asks a run for through the environment: stop after a numbered step, fail the step
// with a given number, refuse every replacing rename. Only testing builds read them; in any other
// build every member is an empty inline, so that no fault path is compiled into a release.
//
// A failed step fails with the system's error code that the real fault gives, so that the log reads
// as it would then: a write as on a full disk (28, ENOSPC), a rename as access denied (5,
// ERROR_ACCESS_DENIED), a refused replace as a loaded module's on Windows (32,
// ERROR_SHARING_VIOLATION).
class TestFaults
{
public:
#if OPENGL_SWITCHER_TESTING
    void readEnvironment();
    // Ends the process with ExitStoppedForTest when the step just done is the one to stop after.
    void stepDone(int step, SwitcherLog& log) const;
    // The error the write about to be the given step fails with; 0, and the write is made, when none.
    unsigned long writeFault(int step);
    // The same for a rename, which replaces what is under the new name when replacing is set.
    unsigned long renameFault(int step, bool replacing);

private:
    // True, once, when the step about to be made is the one to fail.
    bool failsStep(int step);

    int m_stopAfterStep = -1;
    int m_failStep = -1;
    bool m_refuseReplace = false;
#else
    void readEnvironment() {}
    void stepDone(int, SwitcherLog&) const {}
    static constexpr unsigned long writeFault(int) { return 0; }
    static constexpr unsigned long renameFault(int, bool) { return 0; }
#endif
};

} // namespace OpenglSwitcher
