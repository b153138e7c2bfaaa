#include "RealProbeSuite.h"
#include "StartupExpectations.h"

#include <LocalHttpServer.h>
#include <ScenarioRunner.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonObject>

using namespace StartupTest;

namespace {

// Mesa's own variables and the X display steer the driver of a Linux process. Windows has neither,
// and under Wine a started program sees the Unix environment of the whole run, not the one the
// runner hands it: such cases run on Linux only.
#ifdef _WIN32
#define OSA_LINUX_DRIVER_CASE() GTEST_SKIP() << "steers Mesa or the X display of one process: Linux only"
#else
#define OSA_LINUX_DRIVER_CASE() static_cast<void>(0)
#endif

// The capability probe against Mesa under a private Xvfb.
class RealProbe : public RealProbeSuite<>
{
protected:
    static QStringList realArgs(int strategy, const QStringList& answers)
    {
        return realCheckArgs(strategy, answers, QStringLiteral("--report-probe"));
    }
};

TEST_F(RealProbe, MesaPasses)
{
    const auto result = runner.run(realArgs(0, {}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    EXPECT_TRUE(showsExactly(result, {}));
    EXPECT_TRUE(logsExactly(result, std::nullopt));
    const QJsonObject probe = result.first(QStringLiteral("probe"));
    EXPECT_GE(probe.value(QStringLiteral("version")).toInt(), 3);
    EXPECT_TRUE(probe.value(QStringLiteral("renderer")).toString().contains(QLatin1String("llvmpipe")))
        << result.transcript().toStdString();
}

// The maker's module beside the executable: the loader takes it, and the probe passes on its own
// rasteriser, not on the system's OpenGL that this display also offers.
TEST_F(RealProbe, PassesOnTheSoftwareModule)
{
#ifndef OSA_WINDOWS_SOFTWARE_MODULE
    GTEST_SKIP() << "needs the Windows software module (scripts/build-software-module); the Linux "
                    "stand-in has no rasteriser of its own";
#else
    // Copied by hand: the runner's own "opengl32.dll" on Windows is the forwarding stand-in.
    ASSERT_TRUE(QFile::copy(QStringLiteral(OSA_WINDOWS_SOFTWARE_MODULE), runner.appDir() + QStringLiteral("/opengl32.dll")));
    const auto result = runner.run(realArgs(0, {}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    EXPECT_TRUE(showsExactly(result, {}));
    EXPECT_EQ(result.first(QStringLiteral("current")).value(QStringLiteral("name")).toString(), QStringLiteral("Software"));
    const QJsonObject probe = result.first(QStringLiteral("probe"));
    EXPECT_EQ(probe.value(QStringLiteral("renderer")).toString(), QStringLiteral("softpipe")) << result.transcript().toStdString();
    EXPECT_EQ(probe.value(QStringLiteral("version")).toInt(), 3);
    EXPECT_TRUE(probe.value(QStringLiteral("versionString")).toString().startsWith(QLatin1String("3.3 ")));
#endif
}

TEST_F(RealProbe, OpenGl21Fails)
{
    OSA_LINUX_DRIVER_CASE();
    runner.setEnv(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QStringLiteral("2.1"));
    const auto result = runner.run(realArgs(0, {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Failed"));
    EXPECT_EQ(result.first(QStringLiteral("probe")).value(QStringLiteral("version")).toInt(), 2);
    EXPECT_TRUE(logsExactly(result, LogRecord{QString::fromLatin1(UnsupportedVersionReason), 0, false}));
    EXPECT_TRUE(showsExactly(result, {errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false)}));
}

TEST_F(RealProbe, RealRendererNameIsMatchedAgainstTheList)
{
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.start());
    server.serve(QStringLiteral("/dl/support/DevicesList"), "SomethingElse\nllvmpipe\n");
    runner.setDownloadServer(server.baseUrl());
    const auto result = runner.run(realArgs(1, {QStringLiteral("cancel")}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    EXPECT_TRUE(showsExactly(result, {errorDialog(ErrorType::ProblemDevice, Suggestion::SwitchToSoftware, true)}));
    EXPECT_EQ(result.settings().value(QStringLiteral("openglFailureCount")).toString(), QStringLiteral("1"));
}

TEST_F(RealProbe, NoContextWithoutDriversFails)
{
    OSA_LINUX_DRIVER_CASE();
    runner.setEnv(QStringLiteral("LIBGL_DRIVERS_PATH"), QStringLiteral("/nonexistent"));
    const auto result = runner.run(realArgs(0, {QStringLiteral("ok")}));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Failed"));
    EXPECT_TRUE(logsExactly(result, LogRecord{QString::fromLatin1(UnsupportedVersionReason), 0, false}));
}

TEST(RealProbeWithoutDisplay, NoContextFails)
{
    OSA_LINUX_DRIVER_CASE();
    OsaTest::ScenarioRunner runner;
    ASSERT_TRUE(runner.isValid());
    QStringList args = checkArgs(1, QStringLiteral("real"), {QStringLiteral("cancel")});
    const auto result = runner.run(args);
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Failed"));
    EXPECT_TRUE(logsExactly(result, LogRecord{QString::fromLatin1(UnsupportedVersionReason), 0, false}));
    EXPECT_TRUE(showsExactly(result, {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, true)}));
}

} // namespace
