/*
 * Exercises DownloadManager against a local HTTP server, then the connection probe and the
 * download addresses. A download case sets a route on the server, and runDownload starts the
 * transfer and spins the event loop until the completion signal arrives; the case then checks the
 * status, the path and what lies on disk. The private download folder outlives a single case, so
 * the fixture clears it before each one. The probe target, the connectivity override and the
 * environment belong to the whole process, so the tests that change them put them back. The last
 * test needs OSA_TEST_SERVER_PORT in the environment, and one case reads /proc and runs sleep.
 */
#include "DownloadAddresses.h"
#include "DownloadFolder.h"
#include "DownloadManager.h"
#include "Gzip.h"
#include "InternetConnection.h"
#include "LocalHttpServer.h"
#include "SwitchTestSupport.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using Zephra::Util::DownloadManager;

namespace {

// The size is also the seed, so the same size gives the same bytes on every run and a failed
// comparison can be repeated. The buffer may start uninitialized because the loop writes every
// byte.
QByteArray randomBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(size);
    for (char& c : data)
        c = static_cast<char>(generator.generate() & 0xFF);
    return data;
}

// Where a download goes when the caller names no destination: this process's own folder in the
// private download folder.
QString downloadFolder()
{
    return Zephra::Util::PrivateTransferFolderPath();
}

// What runDownload saw. If no completion arrived in time, status stays -1, path stays empty and
// count stays 0, so a case that checks count tells silence from a reported failure.
struct Completion
{
    int status = -1;
    QString path;
    int count = 0;
};

// Downloads with an empty destination, so the manager picks the folder and the file name. It
// blocks for at most about 15 seconds, which leaves room for the 1500 ms limits set in this suite
// to fire first.
Completion runDownload(DownloadManager& manager, const QUrl& url)
{
    // The spy has to exist before Download is called; otherwise a completion sent from inside that
    // call would be missed and the zero check below would prove nothing.
    QSignalSpy spy(&manager, &DownloadManager::DownloadComplete);
    manager.Download(url, QString());
    EXPECT_EQ(spy.count(), 0) << "the completion must come from the event loop";
    spy.wait(15000);
    // wait returns at the first completion. These further 50 ms let a wrongly repeated one arrive,
    // so that count can become 2 and fail the case.
    QTest::qWait(50);
    Completion result;
    result.count = spy.count();
    if (!spy.isEmpty()) {
        result.status = spy.first().at(0).toInt();
        result.path = spy.first().at(2).toString();
    }
    return result;
}

// GoogleTest builds a new fixture for each case, so routes and manager settings do not carry over;
// only the folder on disk does, and SetUp removes it.
class DownloadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The whole private folder, which a case may have left as a link or open to others.
        ASSERT_FALSE(downloadFolder().isEmpty());
        // downloadFolder is this run's own folder, one level below the private folder, so its
        // parent is what has to go.
        const QString privateFolder = QFileInfo(downloadFolder()).absolutePath();
        // Two steps, because the path may be a folder or a link. Removing a folder does not take
        // away a link, and QFile::remove does not take away a folder; whichever call does not fit
        // simply fails, and its result is ignored.
        QDir(privateFolder).removeRecursively();
        QFile::remove(privateFolder);
        manager.SetSizeLimit(kSizeLimit);
        manager.SetInactivityLimit(1500);
    }

    // 8388608 bytes. The oversized case declares 9 MiB, and another case sends exactly this many.
    static constexpr qint64 kSizeLimit = 8 * 1024 * 1024;

    // Declared before the manager, so it is destroyed after it and still exists while the manager
    // shuts down.
    OsaTest::LocalHttpServer server;
    DownloadManager manager;
};

TEST_F(DownloadManagerTest, SavesTheBodyInAnOwnerOnlyCacheFolder)
{
    // The odd 17 bytes keep the length, 3145745, from being a multiple of a usual buffer size, so
    // a lost last partial block would show up.
    const QByteArray body = randomBytes(3 * 1024 * 1024 + 17);
    server.serve(QStringLiteral("/dl/file.zip"), body);
    QSignalSpy progress(&manager, &DownloadManager::Progress);

    const Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));

    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.status, DownloadManager::Success);
    EXPECT_EQ(done.path, QDir(downloadFolder()).filePath(QStringLiteral("file.zip")));
    EXPECT_EQ(OsaTest::readAll(done.path), body);
    // Exactly one entry: a temporary file left beside the finished one would fail here.
    EXPECT_EQ(OsaTest::entriesOf(downloadFolder()), QStringList{QStringLiteral("file.zip")});
    // In Qt's permission flags the mask 0x0077 covers read, write and execute for group and
    // others. A folder with mode 0755 would give 0x0055 and fail.
    EXPECT_EQ(QFileInfo(downloadFolder()).permissions() & 0x0077, 0) << "open to group or others";
    ASSERT_FALSE(progress.isEmpty());
    // Reports may repeat a value but not fall back, and the last one has to be 1.0.
    double previous = 0.0;
    for (const QList<QVariant>& report : progress) {
        EXPECT_GE(report.at(0).toDouble(), previous);
        previous = report.at(0).toDouble();
    }
    EXPECT_DOUBLE_EQ(previous, 1.0);
    EXPECT_FALSE(manager.IsBusy());
}

// One way for a download to fail: route prepares the server, and status is what the manager must
// report for it. The name becomes part of the test's name, so it must be unique and hold only
// letters, digits or underscores.
struct FailureCase
{
    const char* name;
    std::function<void(OsaTest::LocalHttpServer&)> route;
    int status;
};

class DownloadFailureTest : public DownloadManagerTest, public ::testing::WithParamInterface<FailureCase>
{
};

// Whatever goes wrong, the caller gets one completion with an empty path, and nothing stays in the
// folder, even when part of the body had already arrived.
TEST_P(DownloadFailureTest, FailsWithItsStatusAndLeavesNoFile)
{
    GetParam().route(server);
    const Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.status, GetParam().status);
    EXPECT_TRUE(done.path.isEmpty());
    EXPECT_TRUE(OsaTest::entriesOf(downloadFolder()).isEmpty()) << OsaTest::entriesOf(downloadFolder()).join(' ').toStdString();
}

// Each route must be set on /dl/file.zip, the one address the test requests. A redirect loop stays
// on the same server, so it ends as NetworkError and not as RedirectRefused. The size limit has to
// work both on a declared length and on a chunked body that declares none and never ends.
INSTANTIATE_TEST_SUITE_P(
    Routes, DownloadFailureTest,
    ::testing::Values(
        FailureCase{"NotFound", [](OsaTest::LocalHttpServer& s) { s.respondStatus("/dl/file.zip", 404, "missing"); },
                    DownloadManager::HttpError},
        FailureCase{"ServerError", [](OsaTest::LocalHttpServer& s) { s.respondStatus("/dl/file.zip", 500, "oops"); },
                    DownloadManager::HttpError},
        FailureCase{"CutShort",
                    [](OsaTest::LocalHttpServer& s) { s.cutShort("/dl/file.zip", QByteArray(200000, 'x'), 50000); },
                    DownloadManager::NetworkError},
        FailureCase{"RedirectToOtherHost",
                    [](OsaTest::LocalHttpServer& s) {
                        // The target has a real body, so a refusal cannot be mistaken for a
                        // missing page. The port stays the same and only the host name differs,
                        // although localhost normally leads to the same machine.
                        s.serve("/elsewhere", "body");
                        s.redirect("/dl/file.zip", 302, QStringLiteral("http://localhost:%1/elsewhere").arg(s.port()));
                    },
                    DownloadManager::RedirectRefused},
        FailureCase{"RedirectToOtherScheme",
                    [](OsaTest::LocalHttpServer& s) {
                        // Host and port stay as they are, so the scheme alone must be enough for
                        // the refusal.
                        s.redirect("/dl/file.zip", 301, QStringLiteral("https://127.0.0.1:%1/elsewhere").arg(s.port()));
                    },
                    DownloadManager::RedirectRefused},
        FailureCase{"DeclaredLargerThanTheLimit",
                    [](OsaTest::LocalHttpServer& s) { s.stream("/dl/file.zip", "z", 9 * 1024 * 1024, false); },
                    DownloadManager::TooLarge},
        FailureCase{"ChunkedBodyWithoutEnd",
                    [](OsaTest::LocalHttpServer& s) { s.stream("/dl/file.zip", "z", -1, true); },
                    DownloadManager::TooLarge},
        FailureCase{"StallBeforeTheHeaders", [](OsaTest::LocalHttpServer& s) { s.stallForever("/dl/file.zip"); },
                    DownloadManager::TimedOut},
        FailureCase{"StallInTheMiddle",
                    [](OsaTest::LocalHttpServer& s) { s.stallMidway("/dl/file.zip", QByteArray(300000, 'm'), 100000); },
                    DownloadManager::TimedOut},
        FailureCase{"RedirectLoop",
                    [](OsaTest::LocalHttpServer& s) { s.redirect("/dl/file.zip", 302, QStringLiteral("/dl/file.zip")); },
                    DownloadManager::NetworkError},
        FailureCase{"RedirectToOtherPort",
                    [](OsaTest::LocalHttpServer& s) {
                        // Picks a port that differs from the server's in every case: a server on
                        // 40000 redirects to port 1, and one on port 1 redirects to port 2.
                        s.redirect("/dl/file.zip", 307, QStringLiteral("http://127.0.0.1:%1/elsewhere").arg(s.port() == 1 ? 2 : 1));
                    },
                    DownloadManager::RedirectRefused}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DownloadManagerTest, FollowsARedirectWithinTheSameServer)
{
    server.serve(QStringLiteral("/files/real.zip"), "the body");
    server.redirect(QStringLiteral("/dl/file.zip"), 302, QStringLiteral("/files/real.zip"));
    const Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::Success);
    // The name comes from the address that was asked for, not from real.zip, where the redirect
    // led.
    EXPECT_EQ(QFileInfo(done.path).fileName(), QStringLiteral("file.zip"));
    EXPECT_EQ(OsaTest::readAll(done.path), QByteArray("the body"));
}

// The archive is compressed already: the manager asks for the body as it is, and a server that
// encodes it anyway gets its bytes saved unchanged rather than inflated in memory.
TEST_F(DownloadManagerTest, AsksForNoContentEncodingAndKeepsAnEncodedBodyAsItCame)
{
    // The size passed is 64 MiB, eight times the size limit, so a manager that inflated the body
    // would run past the limit instead of reporting Success.
    const QByteArray encoded = OsaTest::gzipBomb(64 * 1024 * 1024, 'b');
    server.serveEncoded(QStringLiteral("/dl/file.zip"), encoded, "gzip");
    const Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::Success);
    EXPECT_EQ(OsaTest::readAll(done.path), encoded);
    // The leading line break ties the match to the start of a header line, so the end of some
    // longer header name cannot satisfy it.
    EXPECT_TRUE(server.requestHead(QStringLiteral("/dl/file.zip")).contains("\r\nAccept-Encoding: identity"))
        << server.requestHead(QStringLiteral("/dl/file.zip")).constData();
}

TEST_F(DownloadManagerTest, ABodyAtTheLimitAndASlowButSteadyServerAreFine)
{
    // The limit is inclusive: a body of exactly 8388608 bytes has to pass.
    server.stream(QStringLiteral("/dl/file.zip"), "s", kSizeLimit, true);
    Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::Success);
    EXPECT_EQ(QFileInfo(done.path).size(), kSizeLimit);

    // Each pause is shorter than the inactivity limit, the whole download longer.
    server.trickle(QStringLiteral("/dl/file.zip"), QByteArray(4000, 't'), 1000, 700);
    // Four pieces of 1000 bytes with 700 ms between them take at least 2100 ms, longer than the
    // 1500 ms limit, so the limit must start anew whenever data arrives. The result also replaces
    // the file.zip of the first download.
    done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::Success);
}

// A byte every 200 ms never meets the inactivity limit; the floor of 1000 bytes in every 1500 ms
// ends it, while a steady server with a short last window passes.
TEST_F(DownloadManagerTest, ATrickleBelowTheProgressFloorTimesOut)
{
    // At one byte every 200 ms a window of 1500 ms brings about 7 bytes, far below 1000, while no
    // pause comes near the inactivity limit.
    manager.SetProgressFloor(1000, 1500);
    server.trickle(QStringLiteral("/dl/file.zip"), QByteArray(5000, 't'), 1, 200);
    QSignalSpy completions(&manager, &DownloadManager::DownloadComplete);
    Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.status, DownloadManager::TimedOut);
    EXPECT_TRUE(done.path.isEmpty());
    // Inactivity also ends as TimedOut, so only this text shows that the progress floor stopped
    // the download.
    EXPECT_EQ(manager.ErrorString(), QStringLiteral("fewer than 1000 bytes arrived in 1500 ms"));
    EXPECT_TRUE(OsaTest::entriesOf(downloadFolder()).isEmpty()) << OsaTest::entriesOf(downloadFolder()).join(' ').toStdString();

    // 2500 bytes in 2 s at 1250 a second: every window brings its 1000, and the last brings the rest.
    server.trickle(QStringLiteral("/dl/file.zip"), QByteArray(2500, 's'), 250, 200);
    // The floor is still set on this manager. A full window brings about seven pieces of 250
    // bytes, some 1750, and the remaining 750 or so finish the body before a second window is
    // over.
    done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::Success) << manager.ErrorString().toStdString();
}

TEST_F(DownloadManagerTest, CancelEndsWithOneLaterCompletionAndNoFile)
{
    // 400 pieces at 20 ms each take about 8 seconds, so the transfer is still under way when the
    // first progress report leads to the cancel.
    server.trickle(QStringLiteral("/dl/file.zip"), QByteArray(400000, 'y'), 1000, 20);
    const QUrl url = server.url(QStringLiteral("/dl/file.zip"));
    QSignalSpy completions(&manager, &DownloadManager::DownloadComplete);
    QSignalSpy progress(&manager, &DownloadManager::Progress);
    manager.Download(url, QString());
    ASSERT_TRUE(progress.wait(5000));
    EXPECT_TRUE(manager.IsBusy());

    // Cancel frees the manager at once, but the signal follows from the event loop. A caller
    // therefore sees IsBusy turn false before it hears of the completion.
    manager.Cancel(url);
    EXPECT_EQ(completions.count(), 0) << "the completion of a cancel comes later";
    EXPECT_FALSE(manager.IsBusy());
    ASSERT_TRUE(completions.wait(5000));
    // Leaves time for a second completion, for instance from the aborted transfer itself, which
    // the count of one would then expose.
    QTest::qWait(200);
    ASSERT_EQ(completions.count(), 1);
    EXPECT_EQ(completions.first().at(0).toInt(), DownloadManager::Cancelled);
    EXPECT_TRUE(OsaTest::entriesOf(downloadFolder()).isEmpty());
}

TEST_F(DownloadManagerTest, InvalidAddressStillCompletesOnceFromTheEventLoop)
{
    // The scheme is not one the manager fetches, so no server is involved. The check inside
    // runDownload that nothing is signalled during the call covers the event loop part.
    const Completion done = runDownload(manager, QUrl(QStringLiteral("ftp://127.0.0.1/file.zip")));
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(done.status, DownloadManager::NetworkError);
}

TEST_F(DownloadManagerTest, RefusesAFolderThatIsALinkOrOpenToOthers)
{
    server.serve(QStringLiteral("/dl/file.zip"), "body");
    // The private folder itself, which holds every run's folder.
    ASSERT_FALSE(downloadFolder().isEmpty());
    const QString privateFolder = QFileInfo(downloadFolder()).absolutePath();
    QDir(privateFolder).removeRecursively();
    QTemporaryDir elsewhere;
    QDir().mkpath(QFileInfo(privateFolder).absolutePath());
    // QTemporaryDir makes its folder for the owner only, so the link itself is the sole ground for
    // refusal here.
    ASSERT_TRUE(QFile::link(elsewhere.path(), privateFolder));
    Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::WriteFailed);
    EXPECT_TRUE(OsaTest::entriesOf(elsewhere.path()).isEmpty());

    // Removes only the link; the folder it points to stays.
    QFile::remove(privateFolder);
    QDir().mkpath(privateFolder);
    // Mode 0705: others may list and enter the folder but not write to it, and that must already
    // be enough for a refusal.
    QFile::setPermissions(privateFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther);
    done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::WriteFailed);
}

TEST_F(DownloadManagerTest, ALinkPlantedUnderTheFileNameIsReplacedNotFollowed)
{
    server.serve(QStringLiteral("/dl/file.zip"), "fresh body");
    // SetUp removed the folder, and this call brings it back with the access the manager expects.
    // Without it there would be no place to plant the link.
    ASSERT_FALSE(Zephra::Util::PrivateTransferFolder().isEmpty());
    QTemporaryDir elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
    ASSERT_TRUE(OsaTest::writeFile(victim, "precious"));
    ASSERT_TRUE(QFile::link(victim, QDir(downloadFolder()).filePath(QStringLiteral("file.zip"))));

    const Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    EXPECT_EQ(done.status, DownloadManager::Success);
    // Writing through the link would have put the new body here. The unchanged text shows that the
    // link itself was replaced.
    EXPECT_EQ(OsaTest::readAll(victim), QByteArray("precious"));
    EXPECT_FALSE(QFileInfo(done.path).isSymLink());
    EXPECT_EQ(OsaTest::readAll(done.path), QByteArray("fresh body"));
}

// The start time of a running process as /proc gives it: field 22 of its stat line, in clock ticks.
unsigned long long startTimeOf(qint64 pid)
{
    const QByteArray stat = OsaTest::readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    // The second field is the program name in parentheses, which may itself hold spaces or
    // parentheses, so counting starts after the last closing one. With "12 (a b) S 1 ..." the list
    // starts at S, which is field 3, so field 22 sits at index 19.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // A line with too few fields, as when the process is gone, gives 0.
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

// What runs killed in the middle left in the private folder (their own folders, loose files of the
// shared layout and the temporaries of an interrupted write) goes before the next download needs
// the room; the folder of a run that still goes on stays.
TEST_F(DownloadManagerTest, ADownloadFirstClearsWhatEndedRunsLeft)
{
    const QString privateFolder = Zephra::Util::PrivateDownloadFolder();
    ASSERT_FALSE(privateFolder.isEmpty());
    const QDir top(privateFolder);
    const QStringList loose{QStringLiteral("opengl32software_win64.dll.sig.Qx81Za"), QStringLiteral("opengl32software_win64.dll"),
                            QStringLiteral(".opengl32software_win64.zip.part-r2D9kq")};
    for (const QString& name : loose)
        ASSERT_TRUE(OsaTest::writeFile(top.filePath(name), QByteArray(4096, 'l')));
    // A run that has ended: this process's id with another start time.
    const Zephra::App::Platform::ProcessIdentity self = Zephra::App::Platform::currentProcess();
    // A run folder is named by process id and start time. If this process is 4321 and started at
    // 9000, the folder is run-4321-9001: the id is alive but the start time does not match, so the
    // id alone must not keep the folder.
    const QString ended = top.filePath(QStringLiteral("run-%1-%2").arg(self.id).arg(self.startTime + 1));
    ASSERT_TRUE(QDir().mkpath(ended));
    QFile::setPermissions(ended, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(OsaTest::writeFile(ended + QStringLiteral("/opengl32software_win64.dll.sig.Ab12Cd"), "left"));
    // A run that goes on.
    QProcess other;
    // Has to live until the download is over, which is why it is killed only afterwards; if it
    // ended sooner, its folder would count as left behind.
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    const QString running = top.filePath(QStringLiteral("run-%1-%2").arg(other.processId()).arg(startTimeOf(other.processId())));
    ASSERT_TRUE(QDir().mkpath(running));
    QFile::setPermissions(running, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(OsaTest::writeFile(running + QStringLiteral("/opengl32software_win64.zip"), "in use"));

    server.serve(QStringLiteral("/dl/file.zip"), "fresh body");
    const Completion done = runDownload(manager, server.url(QStringLiteral("/dl/file.zip")));
    other.kill();
    other.waitForFinished();

    EXPECT_EQ(done.status, DownloadManager::Success);
    // The loose files are gone. The folders of this run and of the sleeping process still exist at
    // this point, so this list does not show folders, and the ended run's folder needs the
    // separate check below.
    EXPECT_EQ(OsaTest::entriesOf(privateFolder), QStringList());
    EXPECT_FALSE(QFileInfo::exists(ended));
    EXPECT_EQ(OsaTest::readAll(running + QStringLiteral("/opengl32software_win64.zip")), QByteArray("in use"));
    EXPECT_EQ(OsaTest::readAll(done.path), QByteArray("fresh body"));
    QDir(running).removeRecursively();
}

TEST(ConnectivityTest, ReachableTargetClosedPortAndTheTestHook)
{
    using namespace Zephra::App;
    QTcpServer listening;
    // Port 0 lets the system choose a free one. Nothing here accepts connections: the system
    // completes them for a listening socket, so the probe can succeed without the event loop
    // running.
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, 0));
    SetConnectivityProbeTarget(QStringLiteral("127.0.0.1"), listening.serverPort());
    EXPECT_TRUE(IsInternetConnectionAvailable());

    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close, since a closed server reports port 0. Opening and closing it yields a
    // port on which nothing listens.
    const quint16 closedPort = closed.serverPort();
    closed.close();
    SetConnectivityProbeTarget(QStringLiteral("127.0.0.1"), closedPort);
    EXPECT_FALSE(IsInternetConnectionAvailable());

    // Each override is tested against a target that would give the opposite answer: available with
    // the closed port, unavailable with the listening one.
    SetConnectivityOverride(ConnectivityOverride::ForceAvailable);
    EXPECT_TRUE(IsInternetConnectionAvailable());
    SetConnectivityProbeTarget(QStringLiteral("127.0.0.1"), listening.serverPort());
    SetConnectivityOverride(ConnectivityOverride::ForceUnavailable);
    EXPECT_FALSE(IsInternetConnectionAvailable());
    // Override and target outlast this test, so both are reset; the empty host with port 0 takes
    // away the target set here.
    SetConnectivityOverride(ConnectivityOverride::None);
    SetConnectivityProbeTarget(QString(), 0);
}

// The process was started with the local test server in OPENGL_SWITCHER_DOWNLOAD_SERVER. A host
// that changes the variable later reaches neither the download addresses nor the connection test:
// both keep the server read at load, so they cannot point at two different servers.
TEST(DownloadServerTest, ReadOnceAtLoadForTheAddressesAndTheConnectionTest)
{
    using namespace Zephra::App;
    const QString atLoad = QStringLiteral("http://127.0.0.1:") + qEnvironmentVariable("OSA_TEST_SERVER_PORT");
    QTcpServer listening;
    // Listens on the very port named at load, so the probe succeeds only if it still goes there.
    // The port must be free when this test runs.
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, qEnvironmentVariable("OSA_TEST_SERVER_PORT").toUShort()));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Nothing listens at this address, so a probe that followed the changed variable would fail.
    const QString elsewhere = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    const QByteArray before = qgetenv("OPENGL_SWITCHER_DOWNLOAD_SERVER");
    qputenv("OPENGL_SWITCHER_DOWNLOAD_SERVER", elsewhere.toUtf8());
    // With no explicit target the probe falls back to the download server, which is what this test
    // is about.
    SetConnectivityProbeTarget(QString(), 0);
    EXPECT_EQ(DownloadServer(), atLoad);
    EXPECT_EQ(devicesListUrl(), atLoad + QStringLiteral("/dl/support/DevicesList"));
    EXPECT_EQ(softwareModuleUrl(), atLoad + QStringLiteral("/dl/support/opengl32software_win64.zip"));
    EXPECT_TRUE(IsInternetConnectionAvailable()) << "the connection test went to " << elsewhere.toStdString();
    // The checks since the change are all EXPECT, which do not leave the test on failure, so the
    // old value is put back either way.
    qputenv("OPENGL_SWITCHER_DOWNLOAD_SERVER", before);
}

} // namespace
