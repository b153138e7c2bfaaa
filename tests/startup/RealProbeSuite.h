#pragma once

#include <ScenarioRunner.h>
#include <XvfbDisplay.h>

#include <gtest/gtest.h>

#include <memory>

namespace StartupTest {

// Tests of the real capability probe: one private Xvfb for the suite, one host process per start
// because Mesa reads its overrides once per process, and a runner on that display.
template <typename Base = ::testing::Test>
class RealProbeSuite : public Base
{
protected:
    static void SetUpTestSuite() { display() = std::make_unique<OsaTest::XvfbDisplay>(); }
    static void TearDownTestSuite() { display().reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(display()->isRunning()) << display()->error().toStdString();
        ASSERT_TRUE(runner.isValid());
        runner.useDisplay(display()->display());
    }

    static std::unique_ptr<OsaTest::XvfbDisplay>& display()
    {
        static std::unique_ptr<OsaTest::XvfbDisplay> shared;
        return shared;
    }

    OsaTest::ScenarioRunner runner;
};

} // namespace StartupTest
