/*
 * Plays a host that runs the OpenGL start-up check once, and writes what happened as JSON lines.
 * checkScenario reads its options, sets up the services and a host window, calls InitializeOpengl,
 * then reports the status, the requested and current implementations, the optional probe and
 * diagnostics, and last the settings. An exception from the check becomes a line of its own and
 * the later reports still follow.
 */
#include "DialogAnswerer.h"
#include "Scenario.h"
#include "ScenarioServices.h"

#include <OglManager.h>
#include <OpenglSwitcherAPI.h>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <exception>

namespace {

using namespace Zephra::App;

// A value outside the listed ones comes out as its number, so the line still tells which it was.
QString statusName(OpenglStatus status)
{
    switch (status) {
    case OpenglStatus::Ok:
        return QStringLiteral("Ok");
    case OpenglStatus::Failed:
        return QStringLiteral("Failed");
    case OpenglStatus::SwitchRequested:
        return QStringLiteral("SwitchRequested");
    case OpenglStatus::SwitchRequestedDamagedModule:
        return QStringLiteral("SwitchRequestedDamagedModule");
    case OpenglStatus::SwitchRequestedProblemDevice:
        return QStringLiteral("SwitchRequestedProblemDevice");
    }
    return QString::number(static_cast<int>(status));
}

QString implementationName(OpenglImplementation implementation)
{
    switch (implementation) {
    case OpenglImplementation::None:
        return QStringLiteral("None");
    case OpenglImplementation::Software:
        return QStringLiteral("Software");
    case OpenglImplementation::System:
        return QStringLiteral("System");
    }
    return QString::number(static_cast<int>(implementation));
}

// Sends the number along with the name, so a value without a name can still be told apart.
void emitValue(const QString& type, int value, const QString& name)
{
    OsaScenario::emitLine({{QStringLiteral("type"), type}, {QStringLiteral("value"), value}, {QStringLiteral("name"), name}});
}

QString modeName(Zephra::Ogl::OglManager::ProbeMode mode)
{
    switch (mode) {
    case Zephra::Ogl::OglManager::ProbeMode::NotRun:
        return QStringLiteral("not-run");
    case Zephra::Ogl::OglManager::ProbeMode::InProcess:
        return QStringLiteral("in-process");
    case Zephra::Ogl::OglManager::ProbeMode::Child:
        return QStringLiteral("child");
    }
    return {};
}

// What the capability probe found and how it got there; a failed probe program leaves no level.
void reportProbe()
{
    // The line is built up step by step, because asking for the version may throw. In that case
    // "thrown" takes the place of "version", and the mode and version string are still added.
    auto& probe = Zephra::Ogl::OglManager::GetInstance();
    QJsonObject line{{QStringLiteral("type"), QStringLiteral("probe")},
                     {QStringLiteral("renderer"), QString::fromStdString(probe.GetRenderer())}};
    try {
        line.insert(QStringLiteral("version"), static_cast<int>(probe.GetOglVersion()));
    } catch (const std::exception& e) {
        line.insert(QStringLiteral("thrown"), QString::fromUtf8(e.what()));
    }
    const auto report = probe.GetProbeReport();
    line.insert(QStringLiteral("mode"), modeName(report.mode));
    line.insert(QStringLiteral("versionString"), QString::fromStdString(report.version));
    OsaScenario::emitLine(line);
}

// The support report as a host gets it after the check, in both forms.
void reportDiagnostics(const OsaScenario::ScenarioServices& services)
{
    // The JSON form is parsed and nested as an object, so a reader of the line need not decode a
    // string inside it. Text that does not parse as an object leaves "report" empty.
    const QString json = CollectOpenglDiagnostics(services.settings, DiagnosticsFormat::Json);
    OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("diagnostics")},
                           {QStringLiteral("report"), QJsonDocument::fromJson(json.toUtf8()).object()},
                           {QStringLiteral("text"), CollectOpenglDiagnostics(services.settings, DiagnosticsFormat::PlainText)}});
}

// Runs the start-up check once, as a host does at start-up, and reports what came of it.
// Options: "--strategy N", "--no-parent", "--report-probe", "--diagnostics", "--load-module NAME", "--quit-after-ms N", and the
// services' options.
int checkScenario(QApplication& /*app*/, const QStringList& args)
{
    // Loads a module from the application directory first, as the Windows loader does with a
    // software "opengl32.dll" placed there.
    const QString moduleName = OsaScenario::optionValue(args, QStringLiteral("--load-module"));
    // This has to come before the services and the check, so that the module is already in the
    // process when they run. A failed load is reported, but the run goes on.
    if (!moduleName.isEmpty()) {
        const QString error = OsaScenario::loadAppModule(moduleName);
        if (!error.isEmpty())
            OsaScenario::emitError(QStringLiteral("cannot load %1: %2").arg(moduleName, error));
    }

    const OsaScenario::ScenarioServices services = OsaScenario::makeServices(args);
    // A missing or non-numeric "--strategy" gives 0.
    const auto strategy = static_cast<InitializationStrategy>(
        OsaScenario::optionValue(args, QStringLiteral("--strategy"), QStringLiteral("0")).toInt());

    // On the heap, because the answer "delete-parent" destroys it while a dialog of the check runs.
    const QPointer<QWidget> hostWindow = new QWidget;
    hostWindow->setObjectName(QStringLiteral("hostWindow"));
    hostWindow->setWindowTitle(QStringLiteral("Scenario Host"));
    hostWindow->resize(320, 200);
    hostWindow->show();
    // With "--no-parent" the window is still created and shown; the check is just not told about
    // it.
    QWidget* parent = OsaScenario::hasFlag(args, QStringLiteral("--no-parent")) ? nullptr : hostWindow.data();
    // Registered before the check starts, since the check's dialogs are answered while
    // InitializeOpengl is still running. Deleting the window also deletes the dialog, its child;
    // DialogAnswerer::poll() notices that through a QPointer and leaves the dialog alone
    // afterwards.
    OsaScenario::DialogAnswerer::registerAnswer(QStringLiteral("delete-parent"), [](QWidget* modal) {
        if (QWidget* window = modal->parentWidget())
            delete window;
        else
            OsaScenario::emitError(QStringLiteral("delete-parent: the dialog has no parent"));
        return OsaScenario::DialogAnswerer::Outcome::Done;
    });

    // A host that quits while the check waits, e.g. because its session ends during the start.
    const int quitAfterMs = OsaScenario::optionValue(args, QStringLiteral("--quit-after-ms"), QStringLiteral("-1")).toInt();
    // The default of -1 sets no timer, while 0 fires as soon as an event loop runs. The timer
    // needs such a loop, for example that of a dialog opened by the check.
    if (quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, [] { QCoreApplication::exit(0); });

    try {
        const OpenglStatus status =
            InitializeOpengl(services.settings, services.customization, services.links, parent, strategy);
        emitValue(QStringLiteral("status"), static_cast<int>(status), statusName(status));
    } catch (const std::exception& e) {
        OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("exception")},
                               {QStringLiteral("what"), QString::fromUtf8(e.what())}});
    }

    // Asked after the check whether it returned or threw, so both lines are there in either case.
    const OpenglImplementation requested = OpenglSwitchHelper::requestedImplementation();
    emitValue(QStringLiteral("requested"), static_cast<int>(requested), implementationName(requested));
    const OpenglImplementation current = OpenglSwitchHelper::currentImplementation();
    emitValue(QStringLiteral("current"), static_cast<int>(current), implementationName(current));

    if (OsaScenario::hasFlag(args, QStringLiteral("--report-probe")))
        reportProbe();
    if (OsaScenario::hasFlag(args, QStringLiteral("--diagnostics")))
        reportDiagnostics(services);

    // Comes after the optional reports, so the values are those left once everything above has
    // run.
    services.settings->sync();
    OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("settings")},
                           {QStringLiteral("values"), services.settings->snapshot()}});
    // After "delete-parent" the QPointer is null and this delete does nothing; a raw pointer would
    // be deleted twice here.
    delete hostWindow.data();
    // The emitted lines tell how the check went; a failed status or a caught exception also ends
    // with 0.
    return 0;
}

// checkScenario is local to this file, so this object, constructed during static initialization,
// is what makes it reachable under the name "check".
const OsaScenario::ScenarioRegistration registration("check", &checkScenario);

} // namespace
