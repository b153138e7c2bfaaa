/*
 * Carries out one run of the host: it turns the command line into a HostOptions, runs the OpenGL
 * start-up check, performs a requested switch of implementation, and then shows the window,
 * restarts the program or gives up with an exit code. runSampleHost drives the sequence and the
 * other functions each serve one step of it. The options are filled once and only read afterwards.
 * The tracker records the session and also hands back the outcome of the switch, while the
 * DialogDriver holds the scripted answers, whose leftovers go to a restarted process. Certificates
 * and the dialog driver must be in place before the check begins.
 */
#include "SampleHost.h"

#include "DialogDriver.h"
#include "GlView.h"
#include "JsonLineTracker.h"
#include "MainWindow.h"
#include "SampleCustomization.h"
#include "SampleLinks.h"

#include <OpenglSwitcherAPI/HostServices.h>
#include <OpenglSwitcherAPI.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtNetwork/qtnetworkglobal.h>

#if QT_CONFIG(ssl)
#include <QSslCertificate>
#include <QSslConfiguration>
#endif

#include <cstdio>

using namespace Zephra::App;

namespace {

// Kept with its dashes because restartHost puts it on a command line as it stands; parseOptions
// strips them to declare the option, so both sides use the same word.
const QString kRestartedMarker = QStringLiteral("--restarted");

// The process exit codes. BadUsage also covers --help and an unusable CA file, and DialogProblems
// is given only when nothing else has already failed.
enum ExitCode { Done = 0, CannotStart = 1, BadUsage = 2, SwitchFailed = 3, DialogProblems = 4 };

// Flushed after each line, because stdout is block-buffered when it goes to a pipe or a file: the
// log then stays in order and is complete even if the process dies soon after.
void say(const QString& text)
{
    std::printf("[host] %s\n", qPrintable(text));
    std::fflush(stdout);
}

// There is no default case, so a compiler can warn when an enumerator is added. A value that is
// not listed falls out of the switch and is logged as its number.
QString statusName(OpenglStatus status)
{
    switch (status) {
    case OpenglStatus::Ok: return QStringLiteral("Ok");
    case OpenglStatus::Failed: return QStringLiteral("Failed");
    case OpenglStatus::SwitchRequested: return QStringLiteral("SwitchRequested");
    case OpenglStatus::SwitchRequestedDamagedModule: return QStringLiteral("SwitchRequestedDamagedModule");
    case OpenglStatus::SwitchRequestedProblemDevice: return QStringLiteral("SwitchRequestedProblemDevice");
    }
    return QString::number(static_cast<int>(status));
}

// Built like statusName: an unlisted value is logged as its number instead of being hidden behind
// a general word.
QString implementationName(OpenglImplementation implementation)
{
    switch (implementation) {
    case OpenglImplementation::None: return QStringLiteral("None");
    case OpenglImplementation::Software: return QStringLiteral("Software");
    case OpenglImplementation::System: return QStringLiteral("System");
    }
    return QString::number(static_cast<int>(implementation));
}

// Gives one line such as "openglFailureCount=2, showSwitchDescription=(absent)". The run logs it
// before and after the start-up check, so the two lines show what the check changed.
QString settingsSummary(const SettingsService& settings)
{
    QStringList parts;
    // contains() is asked first so that a missing key reads "(absent)", distinct from a key stored
    // with an empty value. Both texts go into one arg() call, which substitutes in a single pass,
    // so a "%1" inside a value is left alone.
    for (const char* key : {"openglFailureCount", "showSwitchDescription"}) {
        parts.append(QStringLiteral("%1=%2").arg(QLatin1String(key),
                                                 settings.contains(key)
                                                     ? QString::fromStdString(settings.getString(key, {}))
                                                     : QStringLiteral("(absent)")));
    }
    return parts.join(QStringLiteral(", "));
}

// The command line in parsed form. It lives in runSampleHost for the whole run, which lets
// showMainWindow's frame handler keep a reference to it.
struct HostOptions {
    InitializationStrategy strategy = InitializationStrategy::Strict;
    DialogDriver::Options dialogs;
    bool noRestart = false;
    bool restarted = false;
    bool unsavedWork = false;
    QString eventsFile;
    QString caFile;
    bool diagnostics = false;
    DiagnosticsFormat diagnosticsFormat = DiagnosticsFormat::PlainText;
};

// Uses parse() and not process(), which would end the program itself on an error or on --help.
// Here both print their text and return false, and the caller chooses the exit code. The first
// argument must be the program name, since the parser skips it.
bool parseOptions(const QStringList& arguments, HostOptions& options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A Qt host of the OpenglSwitcherAPI library."));
    parser.addHelpOption();
    const QCommandLineOption strategy(QStringLiteral("strategy"), QStringLiteral("tolerant or strict."),
                                      QStringLiteral("strategy"), QStringLiteral("strict"));
    const QCommandLineOption answer(QStringLiteral("answer"),
                                    QStringLiteral("Answer for the next dialog: ok, cancel, tick-ok, untick-ok, "
                                                   "escape, button:<text>. Repeat once per dialog."),
                                    QStringLiteral("answer"));
    const QCommandLineOption screenshotDir(QStringLiteral("screenshot-dir"),
                                           QStringLiteral("Save a PNG of every dialog and of the main window here."),
                                           QStringLiteral("dir"));
    const QCommandLineOption screenshotPrefix(QStringLiteral("screenshot-prefix"),
                                              QStringLiteral("Start of the screenshot file names."),
                                              QStringLiteral("prefix"));
    const QCommandLineOption interactive(QStringLiteral("interactive"),
                                         QStringLiteral("Leave the dialogs and the window to a person."));
    const QCommandLineOption noRestart(QStringLiteral("no-restart"),
                                       QStringLiteral("After a successful switch, exit instead of restarting."));
    // Option names are declared without dashes, so mid(2) turns "--restarted" into "restarted".
    const QCommandLineOption restarted(kRestartedMarker.mid(2),
                                       QStringLiteral("Set by the host when it restarts itself after a switch."));
    const QCommandLineOption unsavedWork(QStringLiteral("unsaved-work"),
                                         QStringLiteral("Pretend a document with unsaved changes is open."));
    const QCommandLineOption events(QStringLiteral("events"),
                                    QStringLiteral("File that receives the tracked events as JSON lines."),
                                    QStringLiteral("file"));
    const QCommandLineOption watchdog(QStringLiteral("watchdog-ms"),
                                      QStringLiteral("Close a dialog left open this long (not with --interactive)."),
                                      QStringLiteral("ms"), QStringLiteral("20000"));
    const QCommandLineOption diagnostics(QStringLiteral("diagnostics"),
                                         QStringLiteral("Run the start-up check, print the OpenGL diagnostics report "
                                                        "for support, and exit."));
    const QCommandLineOption diagnosticsJson(QStringLiteral("diagnostics-json"),
                                             QStringLiteral("The same, with the report in its JSON form."));
    const QCommandLineOption caFile(QStringLiteral("ca-file"),
                                    QStringLiteral("Also trust the CA certificates (PEM) in this file, besides the "
                                                   "system's, for a download server with a private CA."),
                                    QStringLiteral("file"));
    parser.addOptions({strategy, answer, screenshotDir, screenshotPrefix, interactive, noRestart, restarted,
                       unsavedWork, events, watchdog, diagnostics, diagnosticsJson, caFile});
    // Fails on an unknown option or one that lacks its value; nothing has been written to the
    // options at that point.
    if (!parser.parse(arguments)) {
        say(parser.errorText());
        return false;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(parser.helpText()));
        return false;
    }
    // The parser accepts any text as a value, so the two allowed words are checked here. Without
    // --strategy the declared default "strict" arrives.
    const QString strategyName = parser.value(strategy);
    if (strategyName == QLatin1String("strict")) {
        options.strategy = InitializationStrategy::Strict;
    } else if (strategyName == QLatin1String("tolerant")) {
        options.strategy = InitializationStrategy::Tolerant;
    } else {
        say(QStringLiteral("--strategy takes tolerant or strict, not \"%1\"").arg(strategyName));
        return false;
    }
    // values() keeps the order of the command line, which matters because each --answer belongs to
    // the next dialog in turn.
    options.dialogs.answers = parser.values(answer);
    options.dialogs.screenshotDir = parser.value(screenshotDir);
    options.dialogs.screenshotPrefix = parser.value(screenshotPrefix);
    options.dialogs.interactive = parser.isSet(interactive);
    options.dialogs.watchdogMs = parser.value(watchdog).toInt();
    options.noRestart = parser.isSet(noRestart);
    options.restarted = parser.isSet(restarted);
    options.unsavedWork = parser.isSet(unsavedWork);
    options.caFile = parser.value(caFile);
    // --diagnostics-json is enough by itself to ask for the report, and it decides the format when
    // both options are given.
    options.diagnostics = parser.isSet(diagnostics) || parser.isSet(diagnosticsJson);
    options.diagnosticsFormat = parser.isSet(diagnosticsJson) ? DiagnosticsFormat::Json : DiagnosticsFormat::PlainText;
    // The default path depends on the organization and application names, so main sets those
    // before it calls runSampleHost.
    options.eventsFile = parser.isSet(events)
        ? parser.value(events)
        : QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("events.jsonl"));
    return true;
}

// The library downloads with Qt's default TLS configuration, so a host that trusts a private CA
// adds it there, to the system's roots: a CA list of its own would drop them.
bool trustCaFile(const QString& file)
{
    // No --ca-file is the normal case and counts as success, leaving Qt's TLS defaults as they
    // are.
    if (file.isEmpty())
        return true;
#if QT_CONFIG(ssl)
    const QList<QSslCertificate> authorities = QSslCertificate::fromPath(file, QSsl::Pem);
    // A missing file and one without certificates both end up here as an empty list, and the run
    // stops instead of going on to a download that would fail later with a less clear error.
    if (authorities.isEmpty()) {
        say(QStringLiteral("--ca-file %1 holds no PEM certificate").arg(file));
        return false;
    }
    // Starts from a copy of the current default, so that only the CA list changes and the other
    // TLS settings stay.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + authorities);
    // Only connections set up after this call use the new default, so it has to run before the
    // start-up check can download anything.
    QSslConfiguration::setDefaultConfiguration(configuration);
    say(QStringLiteral("trusting %1 more CA certificate(s) from %2").arg(authorities.size()).arg(file));
    return true;
#else
    say(QStringLiteral("--ca-file: this Qt has no TLS"));
    return false;
#endif
}

// Shows the main window until the person closes it, or, when driven by a script, until its first
// frame is on screen.
int showMainWindow(MainWindow& window, const HostOptions& options)
{
    window.setImplementationText(QStringLiteral("Implementation in use: %1")
                                     .arg(implementationName(OpenglSwitchHelper::currentImplementation())));
    // Connected before show(), so that a signal sent during the first paint is not missed.
    QObject::connect(window.glView(), &GlView::glInfoKnown, [](const QString& version, const QString& renderer) {
        say(QStringLiteral("main window renders with OpenGL %1, renderer \"%2\"").arg(version, renderer));
    });
    if (!options.dialogs.interactive) {
        // The queued connection runs the handler from the event loop after the signal has
        // returned, so the grab and the quit do not happen in the middle of the view's own
        // drawing.
        QObject::connect(window.glView(), &QOpenGLWidget::frameSwapped, &window, [&window, &options] {
            if (window.property("sampleHostCaptured").toBool())
                return;
            // Frames can be swapped repeatedly. The mark is set before the grab, so a later frame,
            // even one the grab brings about, takes no second picture.
            window.setProperty("sampleHostCaptured", true);
            if (!options.dialogs.screenshotDir.isEmpty()) {
                const QString file = QDir(options.dialogs.screenshotDir)
                                         .filePath(options.dialogs.screenshotPrefix + QStringLiteral("main-window.png"));
                // A window grab can miss what QPainter drew into the GL view; its own framebuffer has it.
                QPixmap picture = window.grab();
                QPainter painter(&picture);
                // mapTo gives the view's corner in window coordinates: a view that starts 30
                // pixels below the window's top is painted at y = 30, exactly over its place in
                // the grab.
                painter.drawImage(window.glView()->mapTo(&window, QPoint(0, 0)), window.glView()->grabFramebuffer());
                // The painter must let go of the pixmap before it is saved.
                painter.end();
                if (picture.save(file, "PNG"))
                    say(QStringLiteral("main window screenshot: %1").arg(QDir::current().relativeFilePath(file)));
            }
            // Posted to the event loop, so this handler finishes first; quit then makes exec()
            // below return.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }, Qt::QueuedConnection);
    }
    window.resize(640, 420);
    window.show();
    return QApplication::exec();
}

// The same start-up again, marked as a restart; answers this run did not use go to the new run.
bool restartHost(const HostOptions& options, const QStringList& unusedAnswers)
{
    // The events path is passed even when it was the default. --no-restart and the diagnostics
    // options are not passed on, because a run with either of them never reaches this function.
    QStringList arguments{QStringLiteral("--strategy"),
                          options.strategy == InitializationStrategy::Strict ? QStringLiteral("strict")
                                                                             : QStringLiteral("tolerant"),
                          QStringLiteral("--events"), options.eventsFile,
                          QStringLiteral("--watchdog-ms"), QString::number(options.dialogs.watchdogMs),
                          kRestartedMarker};
    // The longer prefix keeps the new run from overwriting this run's pictures: with prefix "a-"
    // its window is saved as "a-restarted-main-window.png" beside "a-main-window.png".
    if (!options.dialogs.screenshotDir.isEmpty())
        arguments << QStringLiteral("--screenshot-dir") << options.dialogs.screenshotDir
                  << QStringLiteral("--screenshot-prefix") << options.dialogs.screenshotPrefix + QStringLiteral("restarted-");
    if (options.dialogs.interactive)
        arguments << QStringLiteral("--interactive");
    if (!options.caFile.isEmpty())
        arguments << QStringLiteral("--ca-file") << options.caFile;
    for (const QString& answer : unusedAnswers)
        arguments << QStringLiteral("--answer") << answer;
    say(QStringLiteral("restarting: %1 %2").arg(QCoreApplication::applicationFilePath(), arguments.join(QLatin1Char(' '))));
    // True means only that the new process was started; it runs on its own and its exit code does
    // not come back here.
    return QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

} // namespace

// Needs an existing QApplication with its names set. The result is an ExitCode value, which main
// returns from the process.
int runSampleHost(const QStringList& arguments)
{
    HostOptions options;
    // The order counts: parseOptions fills in caFile, and when it fails trustCaFile is not called.
    if (!parseOptions(arguments, options) || !trustCaFile(options.caFile))
        return BadUsage;

    // The dialogs in the user's language, from translations/ beside the executable when it is there.
    InstallTranslations();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/SampleHost/sample-host.xpm")));
    // The error dialog takes its link colour from its "linkStyle" property; a style sheet sets it.
    qApp->setStyleSheet(QStringLiteral("OpenglErrorDialog { qproperty-linkStyle: \"color: #2f6fd0;\"; }"));

    // Like the default events file, this folder is derived from the names main has set.
    const QString settingsFile = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                                     .filePath(QStringLiteral("SampleHost.ini"));
    // This one object serves the check, the diagnostics report and both log summaries, so they all
    // read the same settings.
    auto settings = std::make_shared<SettingsService>(settingsFile);
    auto customization = std::make_shared<SampleCustomization>();
    auto links = std::make_shared<SampleLinks>();
    // Held by an intrusive pointer because the tracker counts its own references and its
    // destructor is private; it cannot be a local variable or be deleted from here.
    const boost::intrusive_ptr<JsonLineTracker> tracker(new JsonLineTracker(options.eventsFile));

    say(QStringLiteral("application folder %1").arg(QCoreApplication::applicationDirPath()));
    say(QStringLiteral("settings %1: %2").arg(settingsFile, settingsSummary(*settings)));
    say(QStringLiteral("implementation in use: %1")
            .arg(implementationName(OpenglSwitchHelper::currentImplementation())));

    // Created now but not shown: until the outcome is known it serves as the parent for dialogs
    // and as the source of the unsaved-work answer.
    MainWindow window;
    window.setUnsavedWork(options.unsavedWork);
    DialogDriver dialogs(options.dialogs);
    // Must come before InitializeOpengl, which can open dialogs and does not return until they are
    // answered.
    dialogs.start();

    // Each way out below this point calls EndSession once, on the diagnostics path and at the
    // normal end; a new early return needs its own call.
    tracker->StartSession();
    const OpenglStatus status = InitializeOpengl(settings, customization, links, &window, options.strategy);
    say(QStringLiteral("InitializeOpengl returned %1; requested implementation %2")
            .arg(statusName(status), implementationName(OpenglSwitchHelper::requestedImplementation())));
    say(QStringLiteral("settings now: %1").arg(settingsSummary(*settings)));

    // After the check, because the current implementation is decided once per process.
    if (options.diagnostics) {
        // Written without say(), so no "[host]" prefix gets into the report and its JSON form
        // stays parsable; toUtf8 makes the bytes independent of the locale.
        std::fputs(CollectOpenglDiagnostics(settings, options.diagnosticsFormat).toUtf8().constData(), stdout);
        std::fflush(stdout);
        tracker->EndSession();
        say(QStringLiteral("exit %1").arg(Done));
        return Done;
    }

    int code = Done;
    bool showWindow = true;
    if (status == OpenglStatus::SwitchRequested || status == OpenglStatus::SwitchRequestedDamagedModule
        || status == OpenglStatus::SwitchRequestedProblemDevice) {
        // Only SwitchRequestedDamagedModule gives reason 3; SwitchRequested and
        // SwitchRequestedProblemDevice both give 0.
        const int reason = status == OpenglStatus::SwitchRequestedDamagedModule ? 3 : 0;
        auto switcher = OpenglSwitchHelper::createSwitcher(&window);
        // Captures the window by reference, so it reports the unsaved work at the moment it is
        // called, not when it was created.
        const auto appCheck = [&window] {
            const bool pass = !window.hasUnsavedWork();
            say(pass ? QStringLiteral("appCheck: no unsaved work, the switch may go ahead")
                     : QStringLiteral("appCheck: a document has unsaved changes, the switch must wait"));
            return pass;
        };
        say(QStringLiteral("switching to the software implementation (reason %1)").arg(reason));
        // The tracker goes along because the boolean only says whether the switch happened; why it
        // did not is read back afterwards through lastSwitchResult.
        const bool switched = switcher->switchImplementation(appCheck, 0, reason, tracker);
        // Released here instead of at the end of the block, ahead of the warning box and the
        // restart.
        switcher.reset();
        say(QStringLiteral("switchImplementation returned %1").arg(switched ? "true" : "false"));
        // The user asked for the switch: unless they declined it or the library has already said
        // that there is no connection, they hear that it did not happen, also from a strict host.
        const std::string result = tracker->lastSwitchResult();
        // These three results suppress only the message, not the failure: after
        // "DOWNLOAD_DECLINED" a strict host shows no box here but still ends with SwitchFailed,
        // while a tolerant one opens its window.
        if (!switched && result != "SWITCH_DECLINED" && result != "DOWNLOAD_DECLINED" && result != "NO_NETWORK") {
            say(QStringLiteral("telling the user that the switch did not happen (%1)").arg(QString::fromStdString(result)));
            QMessageBox::warning(&window, QStringLiteral("SampleHost"),
                                 QStringLiteral("The switch to the software OpenGL implementation did not happen (%1). "
                                                "The log says why.").arg(QString::fromStdString(result)));
        }
        // After a switch this process does not open its window, whichever branch follows. The test
        // for an earlier restart comes before restartHost, so a host that keeps requesting
        // switches cannot restart itself without end.
        if (switched) {
            showWindow = false;
            if (options.noRestart) {
                say(QStringLiteral("the switch takes effect at the next start (--no-restart: not restarting)"));
            } else if (options.restarted) {
                say(QStringLiteral("already restarted once after a switch; start the host again yourself"));
            } else if (restartHost(options, dialogs.remainingAnswers())) {
                // The new process now owns these answers. Taking them out of the driver keeps the
                // check at the end from reporting them as unused; if the restart fails they stay
                // and are reported.
                dialogs.takeRemainingAnswers();
            } else {
                say(QStringLiteral("could not restart; start the host again yourself"));
                code = SwitchFailed;
            }
        } else if (options.strategy == InitializationStrategy::Strict) {
            // A tolerant host skips this branch, so showWindow stays true and the code stays Done.
            say(QStringLiteral("the switch did not happen and this host needs OpenGL: it cannot start"));
            showWindow = false;
            code = SwitchFailed;
        }
    } else if (status == OpenglStatus::Failed && options.strategy == InitializationStrategy::Strict) {
        // Only a strict host stops on Failed. A tolerant one goes on to the window, just as after
        // Ok.
        say(QStringLiteral("OpenGL is not usable and this host needs it: it cannot start"));
        showWindow = false;
        code = CannotStart;
    }

    if (showWindow)
        showMainWindow(window, options);
    tracker->EndSession();

    // Leftover answers mean that fewer dialogs appeared than the script expected, so they count as
    // a problem even if every dialog that did appear was answered.
    if (!dialogs.remainingAnswers().isEmpty())
        say(QStringLiteral("PROBLEM: answers left unused: %1").arg(dialogs.remainingAnswers().join(QLatin1Char(' '))));
    // An earlier failure keeps its code: a failed restart with two answers left still exits with
    // 3, whereas the same leftovers after a successful run turn 0 into 4.
    if (code == Done && (dialogs.problems() > 0 || !dialogs.remainingAnswers().isEmpty()))
        code = DialogProblems;
    say(QStringLiteral("exit %1").arg(code));
    return code;
}
