#pragma once

#include "SwitcherLog.h"
#include "TestFaults.h"

#include <string>

namespace OpenglSwitcher {

// Numbers each change a run makes in the folder (every copy, rename, delete and journal write) and
// logs it as "step <n>: ...". The numbers are what the test faults name.
class RunSteps
{
public:
    explicit RunSteps(SwitcherLog& log) : m_log(log) {}
    RunSteps(const RunSteps&) = delete;
    RunSteps& operator=(const RunSteps&) = delete;

    void readTestFaults() { m_faults.readEnvironment(); }
    void done(const std::string& what)
    {
        ++m_count;
        m_log.write("step " + std::to_string(m_count) + ": " + what);
        m_faults.stepDone(m_count, m_log);
    }
    // The error a test has the write or rename about to be made fail with; 0 when it is to be made.
    unsigned long nextWriteFault() { return m_faults.writeFault(m_count + 1); }
    unsigned long nextRenameFault(bool replacing) { return m_faults.renameFault(m_count + 1, replacing); }

private:
    SwitcherLog& m_log;
    TestFaults m_faults;
    int m_count = 0;
};

} // namespace OpenglSwitcher
