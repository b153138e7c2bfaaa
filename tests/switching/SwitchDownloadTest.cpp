/*
 * Drives the switcher's module download against a local HTTP server and checks what it reports,
 * what its progress dialog shows and which files stay behind. The calls under test block in a
 * nested event loop, so a test first sets up a route and a polling timer, then makes the call; the
 * timer's callback cancels, releases or re-enters from inside that loop. Results arrive through a
 * recording tracker that outlives the switcher. The requested implementation, the connectivity
 * override and the digest variable belong to the whole process, so they are set before a call and
 * put back or set anew afterwards.
 */
#include "DownloadAddresses.h"
#include "InternetConnection.h"
#include "LocalHttpServer.h"
#include "SwitchTestSupport.h"

#include <DownloadFolder.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

using Zephra::App::OpenglImplementation;
using Zephra::App::OpenglSwitchHelper;
using Zephra::App::OpenglSwitcherImplTestAccess;
using Results = std::vector<std::string>;

namespace {

// Each route in these tests is registered under this path, so a later registration for the same
// path is what the next download meets.
const QString kModulePath = QStringLiteral("/dl/support/opengl32software_win64.zip");

// Where a download goes when the caller names no destination: this process's own folder in the
// private download folder.
QString downloadFolder()
{
    return Zephra::Util::PrivateTransferFolderPath();
}

// Runs body once the progress dialog is on screen, inside the wait's event loop; the poll lives
// as long as owner.
void whenDialogShows(QObject* owner, OpenglSwitcherImplTestAccess& access, std::function<void(QProgressDialog*)> body)
{
    // The timer is a child of owner and owner is also the connection's context, so destroying
    // owner ends the polling. access is captured by reference and must outlive the timer;
    // TearDown() therefore drops guard first.
    auto* poll = new QTimer(owner);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, &access, body] {
        // The pointer is null until a wait has created the dialog, and a dialog kept from an
        // earlier download exists but is hidden, so both conditions are needed.
        QProgressDialog* dialog = access.progressDialog();
        if (dialog && dialog->isVisible()) {
            // Stopping comes before body because body may process events or destroy access.
            // Another timeout would then run body twice or reach through a dead reference.
            poll->stop();
            body(dialog);
        }
    });
    poll->start();
}

// Gives each test its own server, parent widget, switcher and tracker. Tests may drop access,
// switcher or parent early, since resetting an empty pointer in TearDown() does nothing.
class SwitchDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An unset or non-numeric variable reads as 0 here.
        ASSERT_TRUE(server.listenOn(static_cast<quint16>(qEnvironmentVariableIntValue("OSA_TEST_SERVER_PORT"))));
        // An empty path would make QDir mean the current directory, and the next line would then
        // delete that recursively, so the assertion has to come first.
        ASSERT_FALSE(downloadFolder().isEmpty());
        // Several tests list this folder and expect it empty or holding one file, so remains of an
        // earlier test have to go.
        QDir(downloadFolder()).removeRecursively();
        // The request is shared by the whole process, and several tests end with it at None, so it
        // is made anew each time.
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
        guard = std::make_unique<QObject>();
        parent = std::make_unique<QWidget>();
        switcher = OpenglSwitchHelper::createSwitcher(parent.get());
        access = std::make_unique<OpenglSwitcherImplTestAccess>(switcher);
        tracker = new OsaTest::RecordingTracker;
        access->setTracker(tracker);
    }

    // The order matters: guard's timers refer to access, access reaches into the switcher, and the
    // switcher works with widgets that the parent owns. Each is dropped before what it depends on.
    void TearDown() override
    {
        guard.reset();
        access.reset();
        switcher.reset();
        parent.reset();
        // The variable lives in this process and would otherwise list a digest for the tests that
        // follow.
        qunsetenv("OPENGL_SWITCHER_TRUSTED_SHA256");
    }

    // Packs module as "opengl32software.dll" and returns the archive's bytes. The file is written
    // to scratch, not to the download folder, so it cannot disturb the checks on that folder's
    // entries.
    QByteArray moduleArchive(const QByteArray& module)
    {
        const QString path = QDir(scratch.path()).filePath(QStringLiteral("archive.zip"));
        EXPECT_TRUE(OsaTest::writeZip(path, {{QStringLiteral("opengl32software.dll"), module}}));
        return OsaTest::readAll(path);
    }

    // Valid only once a wait has created the dialog; before that the pointer is null.
    QProgressBar* bar() { return access->progressDialog()->findChild<QProgressBar*>(); }

    QTemporaryDir scratch;
    // Owns the polling timers, so that one reset stops whatever a test left running.
    std::unique_ptr<QObject> guard;
    OsaTest::LocalHttpServer server;
    std::unique_ptr<QWidget> parent;
    // The tests' counted reference to the switcher. Dropping it plays the part of a host that lets
    // go.
    boost::intrusive_ptr<Zephra::App::IOpenglSwitcher> switcher;
    std::unique_ptr<OpenglSwitcherImplTestAccess> access;
    // Held apart from the switcher, so results can still be read after the switcher is destroyed.
    boost::intrusive_ptr<OsaTest::RecordingTracker> tracker;
};

// Feeds progress values in by hand while the wait is running and reads the bar and label after
// each, then checks the dialog's fixed properties once the wait is over.
TEST_F(SwitchDownloadTest, DialogShapeAndProgressDisplay)
{
    // The answer is held back far longer than the test needs, so the values shown come from the
    // emitted signals and not from a real transfer.
    server.stall(kModulePath, 60000, "late");
    std::vector<std::pair<int, QString>> shown;
    bool visibleAtHundred = false;
    whenDialogShows(guard.get(), *access, [&](QProgressDialog* dialog) {
        EXPECT_TRUE(dialog->labelText().isEmpty());
        // 0.995 is the telling value: it is 99.5 %, which must show as 100, where cutting off the
        // fraction would give 99.
        for (double fraction : {0.0, 0.5, 0.995, 1.0}) {
            emit access->downloadManager()->Progress(fraction, QUrl(Zephra::App::softwareModuleUrl()));
            shown.emplace_back(bar()->value(), dialog->labelText());
        }
        visibleAtHundred = dialog->isVisible();
        // Equal minimum and maximum sizes pin the dialog to its size hint, so it cannot be
        // resized.
        EXPECT_EQ(dialog->minimumSize(), dialog->sizeHint());
        EXPECT_EQ(dialog->maximumSize(), dialog->sizeHint());
        // This cancels at the manager, not through the dialog. The switcher sees a failed
        // transfer, so the wait returns false and the single result is DOWNLOAD_FAILED, without
        // DOWNLOAD_DECLINED.
        access->downloadManager()->Cancel(QUrl(Zephra::App::softwareModuleUrl()));
    });

    EXPECT_FALSE(access->waitForDownload());

    const auto label = [](int percent) {
        return QStringLiteral("Downloading required modules. Completed %1 %. Please Wait.").arg(percent);
    };
    const std::vector<std::pair<int, QString>> expected{{0, label(0)}, {50, label(50)}, {100, label(100)}, {100, label(100)}};
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(visibleAtHundred) << "reaching 100 must not close the dialog";
    EXPECT_EQ(tracker->results, Results{"DOWNLOAD_FAILED"});

    QProgressDialog* dialog = access->progressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("OpenGL implementation change"));
    EXPECT_EQ(dialog->windowFlags(), Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    EXPECT_TRUE(dialog->isModal());
    // A stock progress dialog has both switches on and would reset and hide itself at its maximum,
    // before the download's completion is handled.
    EXPECT_FALSE(dialog->autoClose());
    EXPECT_FALSE(dialog->autoReset());
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 100);
    EXPECT_FALSE(bar()->isTextVisible());
    EXPECT_EQ(dialog->parentWidget(), parent.get());
    ASSERT_NE(access->cancelButton(), nullptr);
    EXPECT_EQ(access->cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(access->cancelButton()->property("styleHint").toString(), QStringLiteral("rejectButton"));
    EXPECT_EQ(access->cancelButton()->parentWidget(), dialog);

    // A stock QProgressDialog shows itself once its minimum duration has passed after a report of
    // 0 %; the finished wait must not come back on screen.
    QTest::qWait(QProgressDialog().minimumDuration() + 500);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Button and EscapeKey act as a user would. HiddenWithoutSignal calls reject(), which hides the
// dialog without emitting canceled(), so the switcher has to notice the cancel in another way.
enum class CancelBy { Button, EscapeKey, HiddenWithoutSignal };

class SwitchCancelTest : public SwitchDownloadTest, public ::testing::WithParamInterface<CancelBy>
{
};

// Cancels a running transfer in each way and records, at the moment of each report, whether the
// dialog is visible and the button enabled. Those states have to be captured in the callback,
// since the dialog is hidden by the time the wait returns.
TEST_P(SwitchCancelTest, CancelReportsOnceGreysTheButtonAndWaitsForTheCompletion)
{
    // The body is large and sent slowly, so the transfer is still running when the cancel comes.
    server.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
    struct Seen
    {
        std::string result;
        bool dialogVisible;
        bool buttonEnabled;
    };
    std::vector<Seen> seen;
    tracker->onEvent = [&](const std::string& result) {
        seen.push_back({result, access->progressDialog()->isVisible(), access->cancelButton()->isEnabled()});
    };
    whenDialogShows(guard.get(), *access, [&](QProgressDialog* dialog) {
        switch (GetParam()) {
        case CancelBy::Button:
            QTest::mouseClick(access->cancelButton(), Qt::LeftButton);
            break;
        case CancelBy::EscapeKey:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case CancelBy::HiddenWithoutSignal:
            dialog->reject();
            // reject() has already hidden the dialog, so the second attempt below is left out for
            // this way.
            return;
        }
        // A second attempt to cancel must not report again.
        QTest::mouseClick(access->cancelButton(), Qt::LeftButton);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });

    // True means that the user declined. A download that fails without a cancel returns false, as
    // the other tests show.
    EXPECT_TRUE(access->waitForDownload());

    // The decline is reported at once and the failure follows when the cancelled transfer
    // completes. A third entry would mean that the second attempt had reported again.
    EXPECT_EQ(tracker->results, (Results{"DOWNLOAD_DECLINED", "DOWNLOAD_FAILED"}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].buttonEnabled) << "greyed by the cancel";
    EXPECT_TRUE(seen[1].dialogVisible) << "the dialog stays up until the completion arrives";
    EXPECT_FALSE(access->progressDialog()->isVisible());
    EXPECT_EQ(OpenglSwitchHelper::requestedImplementation(), OpenglImplementation::None);
    EXPECT_FALSE(access->downloadManager()->IsBusy());
    EXPECT_TRUE(access->modulePath().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ways, SwitchCancelTest,
                         ::testing::Values(CancelBy::Button, CancelBy::EscapeKey, CancelBy::HiddenWithoutSignal));

// One way for a download to fail: the name goes into the test's name, and route prepares the
// server before the wait starts.
struct FailedDownload
{
    const char* name;
    std::function<void(OsaTest::LocalHttpServer&)> route;
};

class SwitchDownloadFailureTest : public SwitchDownloadTest, public ::testing::WithParamInterface<FailedDownload>
{
};

TEST_P(SwitchDownloadFailureTest, ReportsDownloadFailedAndKeepsNoModule)
{
    GetParam().route(server);
    EXPECT_FALSE(access->waitForDownload());
    EXPECT_EQ(tracker->results, Results{"DOWNLOAD_FAILED"});
    EXPECT_TRUE(access->modulePath().isEmpty());
    EXPECT_FALSE(access->progressDialog()->isVisible());
    // The folder has to be empty even after a transfer that broke off, so a partly written file
    // may not stay either.
    EXPECT_TRUE(OsaTest::entriesOf(downloadFolder()).isEmpty());
}

// One row fails by its status and the other by a body that ends early, so a failure is covered
// both with and without data already received.
INSTANTIATE_TEST_SUITE_P(
    Routes, SwitchDownloadFailureTest,
    ::testing::Values(FailedDownload{"NotFound", [](OsaTest::LocalHttpServer& s) { s.respondStatus(kModulePath, 404); }},
                      FailedDownload{"CutShort",
                                     [](OsaTest::LocalHttpServer& s) { s.cutShort(kModulePath, QByteArray(300000, 'c'), 1000); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancels a first download, then completes a second one with the same switcher. The dialog and
// button objects must be the same, while the cancel state and the button's greying must not carry
// over.
TEST_F(SwitchDownloadTest, ALaterDownloadReusesDialogAndButtonWithAFreshCancelFlag)
{
    const QByteArray module("a module body");
    // The second download is unpacked and its module checked, and the archive has no statement, so
    // the module's digest has to be listed for it to be kept.
    qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", OsaTest::sha256Hex(module).toLatin1());
    server.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
    whenDialogShows(guard.get(), *access, [&](QProgressDialog*) { QTest::mouseClick(access->cancelButton(), Qt::LeftButton); });
    ASSERT_TRUE(access->waitForDownload());
    QProgressDialog* firstDialog = access->progressDialog();
    QPushButton* firstButton = access->cancelButton();
    const QString lastLabel = firstDialog->labelText();
    // Drops the two results of the cancelled download, so the later check for an empty list speaks
    // for the second download alone.
    tracker->results.clear();

    // Replaces the slow route with a real archive, still sent in small steps so that the poll can
    // catch the dialog on screen.
    server.trickle(kModulePath, moduleArchive(module), 16, 5);
    bool enabledAgain = false;
    QString labelAtStart;
    whenDialogShows(guard.get(), *access, [&](QProgressDialog* dialog) {
        enabledAgain = access->cancelButton()->isEnabled();
        labelAtStart = dialog->labelText();
    });
    // False covers success and failure alike; it is the empty result list and the module path
    // below that show the download succeeded.
    EXPECT_FALSE(access->waitForDownload()) << "no cancel during this download";

    EXPECT_EQ(access->progressDialog(), firstDialog);
    EXPECT_EQ(access->cancelButton(), firstButton);
    EXPECT_TRUE(enabledAgain);
    // The label is not cleared between downloads: when the dialog comes up again it still has the
    // text of the cancelled one.
    EXPECT_EQ(labelAtStart, lastLabel);
    EXPECT_TRUE(tracker->results.empty());
    // The file is named after the archive, not after the entry inside it:
    // "opengl32software_win64.zip" gives "opengl32software_win64.dll", although the entry is
    // "opengl32software.dll".
    const QString expectedModule = QDir(downloadFolder()).filePath(QStringLiteral("opengl32software_win64.dll"));
    EXPECT_EQ(access->modulePath(), expectedModule);
    EXPECT_EQ(OsaTest::readAll(expectedModule), module);
    EXPECT_EQ(OsaTest::entriesOf(downloadFolder()), QStringList{QStringLiteral("opengl32software_win64.dll")});

    // The last reference deletes the module that nobody took over.
    access.reset();
    switcher.reset();
    EXPECT_FALSE(QFileInfo::exists(expectedModule));
}

TEST_F(SwitchDownloadTest, ReleaseDuringADownloadCancelsIt)
{
    server.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
    // A QPointer turns null when its object is destroyed, so the test can tell a living manager
    // from a deleted one after the release.
    QPointer<Zephra::Util::DownloadManager> manager = access->downloadManager();
    QSignalSpy completions(manager.data(), &Zephra::Util::DownloadManager::DownloadComplete);
    // Started on the manager directly, so no wait and no dialog are involved. The empty
    // destination selects the private download folder.
    manager->Download(QUrl(Zephra::App::softwareModuleUrl()), QString());
    ASSERT_TRUE(manager->IsBusy());
    access.reset();
    switcher.reset();
    ASSERT_TRUE(manager) << "the parent widget still owns the manager";
    EXPECT_FALSE(manager->IsBusy());
    // The completion may already have come during the release, and wait() then times out and
    // returns false. Its result is therefore ignored and the count is what is checked.
    completions.wait(2000);
    EXPECT_EQ(completions.count(), 1);
    EXPECT_TRUE(tracker->results.empty()) << "destruction reports nothing";
    EXPECT_TRUE(OsaTest::entriesOf(downloadFolder()).isEmpty());
}

enum class ReleaseDuring { Confirmation, Download };

class SwitchReleasedInsideTest : public SwitchDownloadTest, public ::testing::WithParamInterface<ReleaseDuring>
{
};

// The host may drop its last reference from its own events while a box or the progress dialog runs
// its event loop inside switchImplementation.
TEST_P(SwitchReleasedInsideTest, TheCallEndsWithoutTouchingTheDestroyedObject)
{
    // Takes the machine's real network state out of the test. The override is process-wide, so it
    // is put back right after the call, ahead of the assertions that could leave the test early.
    Zephra::App::SetConnectivityOverride(Zephra::App::ConnectivityOverride::ForceAvailable);
    server.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
    QPointer<Zephra::Util::DownloadManager> manager = access->downloadManager();
    const auto release = [this] {
        access.reset();
        switcher.reset();
    };
    if (GetParam() == ReleaseDuring::Confirmation) {
        auto* poll = new QTimer(guard.get());
        poll->setInterval(5);
        // The confirmation box is not reachable through access, so it is found as the active modal
        // widget. The timer stops first, then the switcher is released, and only then is Ok
        // clicked, to show that a late answer has no effect.
        QObject::connect(poll, &QTimer::timeout, guard.get(), [poll, release] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll->stop();
            release();
            box->button(QMessageBox::Ok)->click();
        });
        poll->start();
    } else {
        whenDialogShows(guard.get(), *access, [release](QProgressDialog*) { release(); });
    }

    // The member becomes null in the middle of the call, so the call goes through a plain pointer.
    // It adds no reference, which lets the release inside the loop be the last one; it must not be
    // used after the call.
    Zephra::App::IOpenglSwitcher* raw = switcher.get();
    // With 0 as the second argument the confirmation box comes up first; with 1 the call goes on
    // to the download without it.
    const bool result = raw->switchImplementation({}, GetParam() == ReleaseDuring::Confirmation ? 0 : 1, 0, tracker);
    Zephra::App::SetConnectivityOverride(Zephra::App::ConnectivityOverride::None);

    EXPECT_FALSE(result);
    EXPECT_FALSE(switcher);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(tracker->results.empty()) << "destruction reports nothing";
    EXPECT_EQ(OpenglSwitchHelper::requestedImplementation(), OpenglImplementation::None);
    ASSERT_TRUE(manager) << "the parent widget still owns the manager";
    EXPECT_FALSE(manager->IsBusy());
    if (GetParam() == ReleaseDuring::Confirmation) {
        EXPECT_TRUE(server.requests().isEmpty()) << "an Ok after the release starts nothing";
    }
    EXPECT_FALSE(OsaTest::watchdogFired());
}

INSTANTIATE_TEST_SUITE_P(Moments, SwitchReleasedInsideTest,
                         ::testing::Values(ReleaseDuring::Confirmation, ReleaseDuring::Download));

// A row names the result at which the host lets go, the server's behaviour that leads there and,
// where the user has to act, what is done to the shown dialog.
struct ReleaseInReport
{
    const char* name;
    const char* releasedAt;  // the result whose report makes the host drop its last reference
    std::function<void(OsaTest::LocalHttpServer&, const QByteArray& archive)> route;
    std::function<void(QProgressDialog*, QPushButton*)> whileShown;  // may be empty
};

class SwitchReleasedInReportTest : public SwitchDownloadTest, public ::testing::WithParamInterface<ReleaseInReport>
{
};

// The host's tracker may drop the host's last reference to the switcher while it takes an event;
// whatever the step was about to do next must not touch the destroyed object.
TEST_P(SwitchReleasedInReportTest, NothingTouchesTheObjectAfterTheReport)
{
    const ReleaseInReport& row = GetParam();
    Zephra::App::SetConnectivityOverride(Zephra::App::ConnectivityOverride::ForceAvailable);
    // No digest is listed for this module and the archive has no statement, so the row that serves
    // it ends in UNPACK_FAILED. The other rows ignore the archive.
    row.route(server, moduleArchive("an untrusted module"));
    QPointer<Zephra::Util::DownloadManager> manager = access->downloadManager();
    // Runs inside the switcher's own report, so the object is destroyed while its code is still on
    // the call stack.
    tracker->onEvent = [this, &row](const std::string& result) {
        if (result == row.releasedAt) {
            access.reset();
            switcher.reset();
        }
    };
    // Rows that need no user action leave this empty, and calling an empty std::function would
    // throw.
    if (row.whileShown) {
        whenDialogShows(guard.get(), *access, [this, &row](QProgressDialog* dialog) {
            // The button is fetched before whileShown runs. The click leads to the report that
            // resets access, so access may not be used after it.
            row.whileShown(dialog, access->cancelButton());
        });
    }

    Zephra::App::IOpenglSwitcher* raw = switcher.get();
    const bool result = raw->switchImplementation({}, 1, 0, tracker);
    Zephra::App::SetConnectivityOverride(Zephra::App::ConnectivityOverride::None);

    EXPECT_FALSE(result);
    EXPECT_FALSE(switcher);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Exactly one result is allowed. After a cancel a living switcher would add DOWNLOAD_FAILED to
    // DOWNLOAD_DECLINED; a destroyed one must stay silent.
    EXPECT_EQ(tracker->results, Results{row.releasedAt});
    EXPECT_EQ(OpenglSwitchHelper::requestedImplementation(), OpenglImplementation::None);
    ASSERT_TRUE(manager) << "the parent widget still owns the manager";
    // Gives the event loop a moment to deliver a pending completion and clean up before the
    // manager and the folder are checked.
    QTest::qWait(50);
    EXPECT_FALSE(manager->IsBusy());
    EXPECT_TRUE(OsaTest::entriesOf(downloadFolder()).isEmpty()) << OsaTest::entriesOf(downloadFolder()).join(' ').toStdString();
    EXPECT_FALSE(OsaTest::watchdogFired());
}

INSTANTIATE_TEST_SUITE_P(
    Reports, SwitchReleasedInReportTest,
    ::testing::Values(
        ReleaseInReport{"DownloadFailed", "DOWNLOAD_FAILED",
                        [](OsaTest::LocalHttpServer& s, const QByteArray&) { s.respondStatus(kModulePath, 404); }, {}},
        ReleaseInReport{"NotAnArchive", "UNPACK_FAILED",
                        [](OsaTest::LocalHttpServer& s, const QByteArray&) { s.serve(kModulePath, "not a zip"); }, {}},
        ReleaseInReport{"ModuleRefused", "UNPACK_FAILED",
                        [](OsaTest::LocalHttpServer& s, const QByteArray& archive) { s.serve(kModulePath, archive); }, {}},
        ReleaseInReport{"CancelButton", "DOWNLOAD_DECLINED",
                        [](OsaTest::LocalHttpServer& s, const QByteArray&) {
                            s.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
                        },
                        [](QProgressDialog*, QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }},
        ReleaseInReport{"DialogHiddenWithoutSignal", "DOWNLOAD_DECLINED",
                        [](OsaTest::LocalHttpServer& s, const QByteArray&) {
                            s.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
                        },
                        [](QProgressDialog* dialog, QPushButton*) { dialog->reject(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SwitchDownloadTest, ASecondCallDuringTheDownloadIsRefusedAndTheFirstGoesOn)
{
    Zephra::App::SetConnectivityOverride(Zephra::App::ConnectivityOverride::ForceAvailable);
    // The answer is held back a little, so the dialog is up when the second call comes.
    server.stall(kModulePath, 300, "not a zip archive");
    // An optional tells a nested call that returned false from one that never took place.
    std::optional<bool> nested;
    whenDialogShows(guard.get(), *access, [&](QProgressDialog*) {
        // Uses the same tracker as the outer call, so a report from the refused call would show up
        // as an extra result.
        nested = switcher->switchImplementation({}, 1, 0, tracker);
        EXPECT_EQ(OpenglSwitchHelper::requestedImplementation(), OpenglImplementation::Software)
            << "the refused call leaves the request alone";
    });
    const bool result = switcher->switchImplementation({}, 1, 0, tracker);
    Zephra::App::SetConnectivityOverride(Zephra::App::ConnectivityOverride::None);

    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(*nested);
    EXPECT_FALSE(result);
    EXPECT_EQ(tracker->results, Results{"UNPACK_FAILED"}) << "only the first call reports";
    EXPECT_FALSE(OsaTest::watchdogFired());
}

TEST_F(SwitchDownloadTest, ParentDestroyedDuringTheWaitEndsItWithoutTouchingWhatIsGone)
{
    server.trickle(kModulePath, QByteArray(2000000, 'z'), 2000, 20);
    whenDialogShows(guard.get(), *access, [&](QProgressDialog*) {
        // Deferred by one turn of the event loop, so the parent and the dialog it owns are deleted
        // after the poll's callback has returned.
        QTimer::singleShot(0, [this] { parent.reset(); });
    });
    EXPECT_FALSE(access->waitForDownload());
    // Both objects were the parent's children and went with it; the pointers must read as null
    // instead of dangling.
    EXPECT_EQ(access->progressDialog(), nullptr);
    EXPECT_EQ(access->downloadManager(), nullptr);
    EXPECT_EQ(tracker->results, Results{"DOWNLOAD_FAILED"});

    // A later attempt neither crashes nor waits forever.
    EXPECT_FALSE(access->waitForDownload());
    access.reset();
    switcher.reset();
}

// Without a parent widget nothing else owns the dialog, button and manager, so the switcher has to
// delete them. The failed download comes first because the dialog and button are created by a
// wait.
TEST(SwitchWithoutParentTest, DeletesWhatItCreatedWhenReleased)
{
    OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
    OsaTest::LocalHttpServer server;
    ASSERT_TRUE(server.listenOn(static_cast<quint16>(qEnvironmentVariableIntValue("OSA_TEST_SERVER_PORT"))));
    server.respondStatus(kModulePath, 404);
    auto switcher = OpenglSwitchHelper::createSwitcher(nullptr);
    OpenglSwitcherImplTestAccess access(switcher);
    EXPECT_FALSE(access.waitForDownload());
    QPointer<QProgressDialog> dialog = access.progressDialog();
    QPointer<QPushButton> button = access.cancelButton();
    QPointer<Zephra::Util::DownloadManager> manager = access.downloadManager();
    ASSERT_TRUE(dialog && button && manager);
    // access is still in scope here, so the checks below also require that it does not keep the
    // switcher alive.
    switcher.reset();
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(button);
    EXPECT_FALSE(manager);
}

} // namespace
