#include "RealProbeSuite.h"
#include "StartupExpectations.h"

#include <LogRecords.h>
#include <ScenarioRunner.h>

#include <platform/Platform.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace LogRecords = Zephra::App::LogRecords;
using namespace StartupTest;

namespace {

// Context creation that crashes or hangs inside the GLX call, with the real probe under a private Xvfb:
// the start that meets it first dies (or is ended by the test, as a user ends a frozen program),
// and the next start reaches its outcome through the probe program.
struct Start
{
    enum class End { Returns, Dies, Hangs };
    QStringList env;  // "NAME=value" set, "NAME" removed, before this start
    End end = End::Returns;
    int strategy = 0;
    QStringList answers;
    QString status;
    QString mode;            // how the probe ran: "in-process" or "child"
    QString reasonContains;  // empty: no start-up log record
    int loggedCount = 0;
    QString storedCount;
    std::vector<Shown> shown;
    QString requested = QStringLiteral("None");
    QString probeWarning;  // the WARNING that the probe ran here in place of the probe program; empty: none
    QString markerWarning; // the end of the WARNING that the marker could not be raised; empty: none
};

struct FaultCase
{
    const char* name;
    QString fault;        // what context creation does: "crash", "hang" or, when empty, what Mesa does
    QStringList spares;   // programs that get the real call
    std::vector<Start> starts;
    bool shipsProbeProgram = true;
    // A file where the data folder's organisation folder belongs: the marker cannot be written,
    // whoever runs the test (a folder without write permission does not stop root).
    bool dataFolderBlocked = false;
};

const QString ThrownPrefix = QStringLiteral("std::exception has been thrown in OglManager::GetOglVersion(). Diag info = ");
const QString ProbeProgram = QStringLiteral("OpenglProbe.exe");
using End = Start::End;

QStringList warningsAt(const OsaTest::ScenarioResult& result, int line)
{
    QStringList texts;
    for (const QJsonObject& log : result.logs()) {
        if (log.value(QStringLiteral("severity")).toString() == QLatin1String("WARNING")
            && log.value(QStringLiteral("line")).toInt() == line)
            texts << log.value(QStringLiteral("text")).toString();
    }
    return texts;
}

class ProbeFault : public RealProbeSuite<::testing::TestWithParam<FaultCase>>
{
protected:
    static QStringList args(const Start& start)
    {
        return realCheckArgs(start.strategy, start.answers, QStringLiteral("--report-probe"));
    }

    void apply(const QStringList& env)
    {
        for (const QString& entry : env) {
            const int equals = entry.indexOf(QLatin1Char('='));
            if (equals < 0)
                runner.unsetEnv(entry);
            else
                runner.setEnv(entry.left(equals), entry.mid(equals + 1));
        }
    }

    // Ends the start once the probe has stood in its context creation for a second, far longer
    // than a healthy driver takes.
    OsaTest::ScenarioResult runUntilStuck(const Start& start)
    {
        QElapsedTimer standing;
        const QString marker = runner.probeMarkerPath();
        return runner.runUntil(args(start), [&standing, marker] {
            if (!QFileInfo::exists(marker))
                return false;
            if (!standing.isValid())
                standing.start();
            return standing.elapsed() > 1000;
        });
    }

};

TEST_P(ProbeFault, NoStartStaysDeadOrFrozen)
{
    if (GetParam().shipsProbeProgram) {
        ASSERT_TRUE(runner.addProbeProgram());
    }
    if (!GetParam().fault.isEmpty())
        runner.useFaultyGl(GetParam().fault, GetParam().spares);
    // A hang is ended at a short limit to keep the test quick; the other cases keep the default, so
    // that a loaded machine cannot turn a slow answer into a hang.
    if (GetParam().fault == QLatin1String("hang"))
        runner.setEnv(QStringLiteral("OPENGL_SWITCHER_PROBE_TIME_LIMIT_MS"), QStringLiteral("1500"));
    if (GetParam().dataFolderBlocked) {
        ASSERT_TRUE(QDir().mkpath(runner.userDataRoot()));
        QFile blocker(runner.userDataRoot() + QLatin1Char('/') + QLatin1String(OsaTest::ScenarioRunner::OrganizationName));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    int number = 0;
    for (const Start& start : GetParam().starts) {
        SCOPED_TRACE(::testing::Message() << "start " << ++number);
        apply(start.env);
        if (start.end == End::Dies) {
            const auto result = runner.run(args(start));
            EXPECT_TRUE(result.crashed) << result.transcript().toStdString();
            EXPECT_EQ(result.status(), QString());
            EXPECT_TRUE(QFileInfo::exists(runner.probeMarkerPath()));
            continue;
        }
        if (start.end == End::Hangs) {
            const auto result = runUntilStuck(start);
            EXPECT_TRUE(result.endedByTest) << result.transcript().toStdString();
            EXPECT_EQ(result.status(), QString());
            continue;
        }
        const auto result = runner.run(args(start));
        ASSERT_TRUE(ranCleanly(result));
        EXPECT_EQ(result.status(), start.status);
        EXPECT_EQ(result.requested(), start.requested);
        EXPECT_EQ(result.first(QStringLiteral("probe")).value(QStringLiteral("mode")).toString(), start.mode);
        EXPECT_TRUE(showsExactly(result, start.shown));
        if (start.reasonContains.isEmpty()) {
            EXPECT_TRUE(logsExactly(result, std::nullopt));
        } else {
            const bool thrown = start.reasonContains != QLatin1String(UnsupportedVersionReason);
            EXPECT_TRUE(logsExactly(result, LogRecord{thrown ? ThrownPrefix : start.reasonContains, start.loggedCount, thrown}));
            EXPECT_TRUE(result.standardOutput.contains(start.reasonContains.toUtf8())) << result.transcript().toStdString();
        }
        EXPECT_EQ(result.settings().value(QStringLiteral("openglFailureCount")).toString(), start.storedCount);
        const QStringList probeWarnings = warningsAt(result, LogRecords::ProbedInHostAfterCrash.line);
        if (start.probeWarning.isEmpty()) {
            EXPECT_TRUE(probeWarnings.isEmpty()) << probeWarnings.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(probeWarnings.size(), 1) << result.transcript().toStdString();
            EXPECT_TRUE(probeWarnings.first().contains(start.probeWarning)) << probeWarnings.first().toStdString();
        }
        const QStringList markerWarnings = warningsAt(result, LogRecords::ProbeMarkerNotRaised.line);
        if (start.markerWarning.isEmpty()) {
            EXPECT_TRUE(markerWarnings.isEmpty()) << markerWarnings.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(markerWarnings.size(), 1) << result.transcript().toStdString();
            EXPECT_TRUE(markerWarnings.first().startsWith(QStringLiteral("The OpenGL probe's marker cannot be raised (")
                                                          + QDir::toNativeSeparators(runner.probeMarkerPath())))
                << markerWarnings.first().toStdString();
            EXPECT_TRUE(markerWarnings.first().contains(start.markerWarning)) << markerWarnings.first().toStdString();
        }
        EXPECT_FALSE(GetParam().dataFolderBlocked && QFileInfo(runner.probeMarkerPath()).exists());
    }
}

const Shown OutdatedTolerant = errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false);
const Shown UnsupportedStrict = errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, true);

INSTANTIATE_TEST_SUITE_P(
    Table, ProbeFault,
    ::testing::Values(
        // Context creation crashes only in the host: the probe program answers, and keeps answering, as
        // the in-process probe would, until the driver changes.
        FaultCase{"CrashInHostOnly", QStringLiteral("crash"), {ProbeProgram},
                  {{{}, End::Dies},
                   {{}, End::Returns, 0, {}, QStringLiteral("Ok"), QStringLiteral("child"), {}, 0, QStringLiteral("0"), {}},
                   {{}, End::Returns, 1, {}, QStringLiteral("Ok"), QStringLiteral("child"), {}, 0, QStringLiteral("0"), {}},
                   // Another driver version answers: this start still asks the child, the next one probes in-process.
                   {{QStringLiteral("MESA_GL_VERSION_OVERRIDE=3.3")}, End::Returns, 0, {}, QStringLiteral("Ok"),
                    QStringLiteral("child"), {}, 0, QStringLiteral("0"), {}},
                   {{QStringLiteral("LD_PRELOAD"), QStringLiteral("MESA_GL_VERSION_OVERRIDE")}, End::Returns, 0, {},
                    QStringLiteral("Ok"), QStringLiteral("in-process"), {}, 0, QStringLiteral("0"), {}}}},
        FaultCase{"CrashEverywhere", QStringLiteral("crash"), {},
                  {{{}, End::Dies},
                   {{}, End::Returns, 1, {QStringLiteral("ok")}, QStringLiteral("SwitchRequested"), QStringLiteral("child"),
                    QStringLiteral("the OpenGL probe process crashed: signal "), 0, QStringLiteral("1"), {UnsupportedStrict},
                    QStringLiteral("Software")},
                   // Still the child: a crash in the child is no reason to try the host again.
                   {{}, End::Returns, 0, {QStringLiteral("ok")}, QStringLiteral("SwitchRequested"), QStringLiteral("child"),
                    QStringLiteral("the OpenGL probe process crashed: signal "), 1, QStringLiteral("2"),
                    {errorDialog(ErrorType::UnsupportedVersion, Suggestion::SwitchToSoftware, false)},
                    QStringLiteral("Software")}}},
        FaultCase{"HangEverywhere", QStringLiteral("hang"), {},
                  {{{}, End::Hangs},
                   {{}, End::Returns, 0, {QStringLiteral("ok")}, QStringLiteral("Failed"), QStringLiteral("child"),
                    QStringLiteral("the OpenGL probe process hung: no answer within the time limit of 1500 ms"), 0,
                    QStringLiteral("1"), {OutdatedTolerant}}}},
        FaultCase{"HangInHostOnly", QStringLiteral("hang"), {ProbeProgram},
                  {{{}, End::Hangs},
                   {{}, End::Returns, 1, {}, QStringLiteral("Ok"), QStringLiteral("child"), {}, 0, QStringLiteral("0"), {}}}},
        // Without the probe program a start probes in-process as a healthy one does, with the marker
        // raised again and a WARNING that names the program: a driver that still crashes takes the
        // start down again; one that works again clears the marker for good.
        FaultCase{"ProbeProgramMissing", QStringLiteral("crash"), {},
                  {{{}, End::Dies},
                   {{}, End::Dies},
                   {{QStringLiteral("LD_PRELOAD")}, End::Returns, 0, {}, QStringLiteral("Ok"), QStringLiteral("in-process"), {}, 0,
                    QStringLiteral("0"), {}, QStringLiteral("None"),
                    QStringLiteral("because the OpenGL probe process failed to start: ")},
                   {{}, End::Returns, 0, {}, QStringLiteral("Ok"), QStringLiteral("in-process"), {}, 0, QStringLiteral("0"), {}},
                   {{}, End::Returns, 1, {}, QStringLiteral("Ok"), QStringLiteral("in-process"), {}, 0, QStringLiteral("0"), {}}},
                  false},
        // A driver that is simply missing fails the same way in the child as in the host.
        FaultCase{"NoDriverInTheChild", QStringLiteral("crash"), {},
                  {{{}, End::Dies},
                   {{QStringLiteral("LD_PRELOAD"), QStringLiteral("LIBGL_DRIVERS_PATH=/nonexistent")}, End::Returns, 0,
                    {QStringLiteral("ok")}, QStringLiteral("Failed"), QStringLiteral("child"), QString::fromLatin1(UnsupportedVersionReason), 0,
                    QStringLiteral("1"), {OutdatedTolerant}}}},
        // A data folder that cannot be written keeps the marker down: the probe program takes every
        // start's probe, so a driver that crashes in the host never ends one; a crash in the program
        // is a failed probe like any other.
        FaultCase{"DataFolderUnwritableCrashInHostOnly", QStringLiteral("crash"), {ProbeProgram},
                  {{{}, End::Returns, 0, {}, QStringLiteral("Ok"), QStringLiteral("child"), {}, 0, QStringLiteral("0"), {},
                    QStringLiteral("None"), {}, QStringLiteral("): OpenGL probed in the probe process, so that a crash in the driver cannot end the host")},
                   {{}, End::Returns, 1, {}, QStringLiteral("Ok"), QStringLiteral("child"), {}, 0, QStringLiteral("0"), {},
                    QStringLiteral("None"), {}, QStringLiteral("): OpenGL probed in the probe process")}},
                  true, true},
        FaultCase{"DataFolderUnwritableCrashEverywhere", QStringLiteral("crash"), {},
                  {{{}, End::Returns, 1, {QStringLiteral("ok")}, QStringLiteral("SwitchRequested"), QStringLiteral("child"),
                    QStringLiteral("the OpenGL probe process crashed: signal "), 0, QStringLiteral("1"), {UnsupportedStrict},
                    QStringLiteral("Software"), {}, QStringLiteral("): OpenGL probed in the probe process")}},
                  true, true},
        // Without the program as well, nothing is left but probing here; the WARNING says so.
        FaultCase{"DataFolderUnwritableNoProbeProgram", {}, {},
                  {{{}, End::Returns, 0, {}, QStringLiteral("Ok"), QStringLiteral("in-process"), {}, 0, QStringLiteral("0"), {},
                    QStringLiteral("None"), {},
                    QStringLiteral("): OpenGL probed in the host's process without it, because the OpenGL probe process failed to start: ")}},
                  false, true},
        FaultCase{"NoDriverInProcess", {}, {},
                  {{{QStringLiteral("LIBGL_DRIVERS_PATH=/nonexistent")}, End::Returns, 0, {QStringLiteral("ok")},
                    QStringLiteral("Failed"), QStringLiteral("in-process"), QString::fromLatin1(UnsupportedVersionReason), 0,
                    QStringLiteral("1"), {OutdatedTolerant}}}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A marker left in place, as the start that finds it reads it: whose it is decides whether it
// tells of a crash or hang, or of another instance probing at this moment.
struct MarkerCase
{
    const char* name;
    bool writerRuns;       // the marker names a process that still runs (this test), or one that has ended
    qint64 raisedAgoMs;    // how long ago it was raised
    QByteArray plain;      // when set, the marker's whole text instead; "fifo" or "link": a FIFO, or a
                           // link to a file that does not exist, in its place
    QString mode;          // how the start probes
    bool markerStays;      // the marker is there after the start, as it was planted
};

class ProbeMarkerLeft : public RealProbeSuite<::testing::TestWithParam<MarkerCase>>
{
};

TEST_P(ProbeMarkerLeft, OnlyAMarkerOfAnEndedOrStuckProbeIsACrash)
{
    const MarkerCase& c = GetParam();
    ASSERT_TRUE(runner.addProbeProgram());
    const Zephra::App::Platform::ProcessIdentity self = Zephra::App::Platform::currentProcess();
    ASSERT_TRUE(self.known());
    QByteArray marker = c.plain;
    if (marker.isEmpty()) {
        const QJsonObject object{{QStringLiteral("pid"), QString::number(self.id)},
                                 {QStringLiteral("started"), QString::number(self.startTime + (c.writerRuns ? 0 : 1))},
                                 {QStringLiteral("raised"), QString::number(QDateTime::currentMSecsSinceEpoch() - c.raisedAgoMs)}};
        marker = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    ASSERT_TRUE(QDir().mkpath(runner.dataLocation()));
    const bool fifo = marker == "fifo";
    const bool link = marker == "link";
    const QString linkTarget = runner.rootDir() + QStringLiteral("/created-through-the-link");
    if (fifo) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(runner.probeMarkerPath()).constData(), 0644), 0);
    } else if (link) {
        ASSERT_TRUE(QFile::link(linkTarget, runner.probeMarkerPath()));
    } else {
        QFile file(runner.probeMarkerPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(marker);
    }

    const auto result = runner.run(realCheckArgs(0, {}, QStringLiteral("--report-probe")));
    ASSERT_TRUE(ranCleanly(result));
    EXPECT_EQ(result.status(), QStringLiteral("Ok"));
    EXPECT_EQ(result.first(QStringLiteral("probe")).value(QStringLiteral("mode")).toString(), c.mode);
    EXPECT_TRUE(warningsAt(result, LogRecords::ProbedInHostAfterCrash.line).isEmpty());
    const QStringList planted = warningsAt(result, LogRecords::NotARegularFile.line);
    EXPECT_EQ(planted.size(), fifo || link ? 1 : 0) << result.transcript().toStdString();
    if (fifo || link) {
        EXPECT_TRUE(fifo ? QFileInfo(runner.probeMarkerPath()).exists() && !QFileInfo(runner.probeMarkerPath()).isFile()
                         : QFileInfo(runner.probeMarkerPath()).isSymLink())
            << "what was planted is left as it is";
        EXPECT_FALSE(QFileInfo::exists(linkTarget)) << "the marker was written through the link";
        return;
    }
    ASSERT_EQ(QFileInfo::exists(runner.probeMarkerPath()), c.markerStays || c.mode == QLatin1String("child"));
    if (c.markerStays) {
        QFile after(runner.probeMarkerPath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), marker) << "another instance's marker is not ours to change";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Markers, ProbeMarkerLeft,
    ::testing::Values(MarkerCase{"AnotherInstanceProbingNow", true, 100, {}, QStringLiteral("in-process"), true},
                      MarkerCase{"WriterHasEnded", false, 100, {}, QStringLiteral("child"), false},
                      MarkerCase{"WriterStuckPastTheTimeLimit", true, 60000, {}, QStringLiteral("child"), false},
                      MarkerCase{"NamesNoWriter", false, 0, "in-process probe, pid 1\n", QStringLiteral("child"), false},
                      // Opened as Qt opens a file, a FIFO would hold the start for good. Left alone, it
                      // keeps the marker from being raised, so the probe program takes the probe.
                      MarkerCase{"FifoInItsPlace", false, 0, "fifo", QStringLiteral("child"), false},
                      MarkerCase{"DanglingLinkInItsPlace", false, 0, "link", QStringLiteral("child"), false}),
    [](const ::testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

} // namespace
