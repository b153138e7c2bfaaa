/*
 * Registers the "switch" scenario, which drives one OpenglSwitchHelper switcher through a series
 * of attempts and prints what happens as JSON lines. Options pick the request, the application
 * check, the tracker and the parent window. While an attempt runs, dialogs are handled by the
 * answers registered here, and tracked events and application checks print their own lines between
 * the scenario's. A test therefore reads the order of events from the order of lines; the return
 * value is 0 whatever the attempts gave.
 */
#include "DialogAnswerer.h"
#include "Scenario.h"

#include <IApplicationTracker.h>
#include <OpenglSwitcherAPI.h>
#include <TrackerBase.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {

using namespace Zephra::App;

// Prints every tracked event as an "event" line.
class PrintingTracker : public OsaTest::TrackerBase
{
public:
    void TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters) override
    {
        // The parameters go into an object of their own, so an event parameter called "type" or
        // "name" cannot overwrite the line's own fields.
        QJsonObject values;
        for (const auto& [key, value] : parameters)
            values.insert(QString::fromStdString(key), QString::fromStdString(value));
        OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("event")},
                               {QStringLiteral("name"), QString::fromStdString(eventName)},
                               {QStringLiteral("parameters"), values}});
    }

private:
    // Being private, this keeps a tracker from being created on the stack or deleted through this
    // type; switchScenario holds it in an intrusive_ptr instead.
    ~PrintingTracker() override = default;
};

// A value outside 0 to 2 comes back as its digits, so 7 is reported as "7" and stays visible in
// the output.
QString implementationName(int value)
{
    switch (value) {
    case 0:
        return QStringLiteral("None");
    case 1:
        return QStringLiteral("Software");
    case 2:
        return QStringLiteral("System");
    }
    return QString::number(value);
}

// The three words must match exactly, in lower case. Other text is read as a number, and toInt
// gives 0 for text that is not one, the same value as "none".
int implementationValue(const QString& text)
{
    if (text == QLatin1String("software"))
        return 1;
    if (text == QLatin1String("system"))
        return 2;
    if (text == QLatin1String("none"))
        return 0;
    // The number is not checked against the enum, so a test can request a value that has no name,
    // such as 7.
    return text.toInt();
}

void emitImplementation(const QString& type, OpenglImplementation implementation)
{
    OsaScenario::emitLine({{QStringLiteral("type"), type},
                           {QStringLiteral("value"), static_cast<int>(implementation)},
                           {QStringLiteral("name"), implementationName(static_cast<int>(implementation))}});
}

void emitFiles()
{
    OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("files")},
                           {QStringLiteral("installed"), OpenglSwitchHelper::softwareImplementationExist()},
                           {QStringLiteral("downloaded"), OpenglSwitchHelper::downloadedSoftwareImplementationExist()}});
}

// Answers for the progress dialog: "progress" lets the download finish by itself; "progress-cancel"
// presses Cancel once the first progress report shows in the label. "withdraw-ok" withdraws the
// request, as the host's own events may while a box is up, and then presses Ok.
void registerSwitchAnswers()
{
    // Returns Wait until the modal widget is a message box with an Ok button, so another kind of
    // dialog is left untouched.
    OsaScenario::DialogAnswerer::registerAnswer(QStringLiteral("withdraw-ok"), [](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->button(QMessageBox::Ok))
            return OsaScenario::DialogAnswerer::Outcome::Wait;
        // The withdrawal comes before the click, so that it is already in force when the press of
        // Ok is handled.
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::None);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return OsaScenario::DialogAnswerer::Outcome::Done;
    });
    OsaScenario::DialogAnswerer::registerAnswer(QStringLiteral("progress"), [](QWidget*) {
        return OsaScenario::DialogAnswerer::Outcome::Done;
    });
    OsaScenario::DialogAnswerer::registerAnswer(QStringLiteral("progress-cancel"), [](QWidget* modal) {
        auto* dialog = qobject_cast<QProgressDialog*>(modal);
        if (!dialog || dialog->labelText().isEmpty())
            return OsaScenario::DialogAnswerer::Outcome::Wait;
        // Read before the press: the click is handled before mouseClick returns, and cancelling
        // can reset the dialog's value.
        const int valueBefore = dialog->value();
        // QProgressDialog has no getter for its cancel button, so it is found among the child
        // buttons, and hidden ones are skipped.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->isVisible())
                QTest::mouseClick(button, Qt::LeftButton);
        }
        // What the dialog shows right after the press.
        OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("afterCancel")},
                               {QStringLiteral("valueBefore"), valueBefore},
                               {QStringLiteral("value"), dialog->value()}});
        return OsaScenario::DialogAnswerer::Outcome::Done;
    });
}

// One switcher object, one or more switch attempts on it, as a host does after a status that asks
// for a switch. Options:
//   --load-module            load the application directory's "opengl32.dll" first (it is then
//                            the implementation this process runs on)
//   --request VALUE          software|system|none|<number>, requested before every attempt
//   --calls N                attempts on the same object (default 1)
//   --confirmed N, --reason N
//   --app-check LIST         per attempt: pass|fail|empty (comma list; the last one repeats)
//   --null-tracker, --no-parent, --query (report state only)
//   --query-first            report the current implementation before anything else happens
int switchScenario(QApplication&, const QStringList& args)
{
    // main has already started the answerer by now, so these names must be registered before an
    // attempt can open a dialog.
    registerSwitchAnswers();
    // Together with --load-module this shows the state before the load, to compare with the later
    // "current" line.
    if (OsaScenario::hasFlag(args, QStringLiteral("--query-first")))
        emitImplementation(QStringLiteral("current"), OpenglSwitchHelper::currentImplementation());
    if (OsaScenario::hasFlag(args, QStringLiteral("--load-module"))) {
        // An empty string means success. A failed load is only reported, and the scenario carries
        // on.
        const QString error = OsaScenario::loadAppModule(QStringLiteral("opengl32.dll"));
        OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("loaded")},
                               {QStringLiteral("ok"), error.isEmpty()},
                               {QStringLiteral("error"), error}});
    }
    // Comes after the load, so that both options together report on the loaded module, and returns
    // before a window or switcher exists.
    if (OsaScenario::hasFlag(args, QStringLiteral("--query"))) {
        emitImplementation(QStringLiteral("current"), OpenglSwitchHelper::currentImplementation());
        emitImplementation(QStringLiteral("requested"), OpenglSwitchHelper::requestedImplementation());
        emitFiles();
        return 0;
    }

    QWidget hostWindow;
    hostWindow.setObjectName(QStringLiteral("hostWindow"));
    QPixmap icon(16, 16);
    icon.fill(Qt::darkGreen);
    hostWindow.setWindowIcon(QIcon(icon));
    hostWindow.resize(320, 200);
    hostWindow.show();
    // The host window is shown in either case; --no-parent only keeps the switcher from being
    // given it.
    QWidget* parent = OsaScenario::hasFlag(args, QStringLiteral("--no-parent")) ? nullptr : &hostWindow;

    boost::intrusive_ptr<Zephra::Tracking::IApplicationTracker> tracker;
    if (!OsaScenario::hasFlag(args, QStringLiteral("--null-tracker")))
        tracker = new PrintingTracker;

    // Presence is tested separately because empty text converts to 0 too, and could not be told
    // from an explicit "none".
    const bool request = args.contains(QStringLiteral("--request"));
    const auto requested = static_cast<OpenglImplementation>(
        implementationValue(OsaScenario::optionValue(args, QStringLiteral("--request"))));
    // With 0, or text that is not a number, the loop makes no attempt and only the closing report
    // is printed.
    const int calls = OsaScenario::optionValue(args, QStringLiteral("--calls"), QStringLiteral("1")).toInt();
    const int confirmed = OsaScenario::optionValue(args, QStringLiteral("--confirmed"), QStringLiteral("1")).toInt();
    const int reason = OsaScenario::optionValue(args, QStringLiteral("--reason"), QStringLiteral("0")).toInt();
    const QStringList checks =
        OsaScenario::optionValue(args, QStringLiteral("--app-check"), QStringLiteral("pass")).split(QLatin1Char(','));

    auto switcher = OpenglSwitchHelper::createSwitcher(parent);
    for (int call = 1; call <= calls; ++call) {
        if (request)
            OpenglSwitchHelper::requestImplementationSwitch(requested);
        // With "pass,fail" and three calls, the attempts get pass, fail and fail: index 2 is past
        // the end, so the last entry is used.
        const QString check = checks.value(call - 1, checks.last());
        std::function<bool()> appCheck;
        // For "empty" the std::function stays without a target, which is what the switcher
        // receives. Words other than "empty" and "pass" give a check that answers false.
        if (check != QLatin1String("empty")) {
            const bool answer = check == QLatin1String("pass");
            // Prints a line when called, so the output shows whether and when the switcher asked,
            // and for which attempt.
            appCheck = [call, answer] {
                OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("appCheck")},
                                       {QStringLiteral("call"), call}});
                return answer;
            };
        }
        const bool result = switcher->switchImplementation(appCheck, confirmed, reason, tracker);
        OsaScenario::emitLine({{QStringLiteral("type"), QStringLiteral("switch")},
                               {QStringLiteral("call"), call},
                               {QStringLiteral("result"), result}});
        // Printed after each attempt to show whether the request still stands or was changed by
        // it.
        emitImplementation(QStringLiteral("requested"), OpenglSwitchHelper::requestedImplementation());
    }
    // The switcher goes before the closing report, so the report includes any effect of its
    // destruction, and while its parent window still exists.
    switcher.reset();
    emitImplementation(QStringLiteral("current"), OpenglSwitchHelper::currentImplementation());
    emitFiles();
    return 0;
}

// Constructed before main runs, so the name is known when main looks up its first argument.
const OsaScenario::ScenarioRegistration registration("switch", &switchScenario);

} // namespace
