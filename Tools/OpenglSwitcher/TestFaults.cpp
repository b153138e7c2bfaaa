#include "TestFaults.h"

#if OPENGL_SWITCHER_TESTING

#include "ExitCodes.h"
#include "SwitcherFiles.h"
#include "SwitcherLog.h"

#include <cstdlib>
#include <string>

namespace OpenglSwitcher {

void TestFaults::readEnvironment()
{
    const std::string stopAfter = environmentValue("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP");
    if (!stopAfter.empty())
        m_stopAfterStep = std::atoi(stopAfter.c_str());
    const std::string failStep = environmentValue("OPENGL_SWITCHER_TEST_FAIL_STEP");
    if (!failStep.empty())
        m_failStep = std::atoi(failStep.c_str());
    // Linux follows Windows' rule for a loaded module: a file in use is renamed, never replaced.
    m_refuseReplace = !environmentValue("OPENGL_SWITCHER_TEST_REFUSE_REPLACE").empty();
}

void TestFaults::stepDone(int step, SwitcherLog& log) const
{
    if (step != m_stopAfterStep)
        return;
    log.write("stopped after step " + std::to_string(step) + " for a test");
    std::_Exit(ExitStoppedForTest);
}

// The rename or journal write that would be the given step fails, as a full disk or a sharing
// violation would make it.
bool TestFaults::failsStep(int step)
{
    if (step != m_failStep)
        return false;
    m_failStep = -1;
    return true;
}

unsigned long TestFaults::writeFault(int step)
{
    constexpr unsigned long kNoSpace = 28;  // ENOSPC
    return failsStep(step) ? kNoSpace : 0;
}

unsigned long TestFaults::renameFault(int step, bool replacing)
{
    constexpr unsigned long kAccessDenied = 5;      // ERROR_ACCESS_DENIED
    constexpr unsigned long kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
    if (failsStep(step))
        return kAccessDenied;
    // What replacing a loaded module meets on Windows.
    return replacing && m_refuseReplace ? kSharingViolation : 0;
}

} // namespace OpenglSwitcher

#endif
