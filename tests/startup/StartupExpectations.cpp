/*
 * Builds the command line for a start-up scenario and checks what the scenario host reports back
 * from it. checkArgs hands the host the same contact and driver link that the matchers later look
 * for in the dialogs, so input and expectation share one set of constants. showsExactly sends each
 * expected window to the matcher for its kind, and the matchers compare it with the texts held by
 * headline and detail. logsExactly does the same for the failure record. All these checks return
 * an AssertionResult whose message carries what was seen, and tests call ranCleanly first because
 * the other results mean little after a broken run.
 */
#include "StartupExpectations.h"

#include <LogRecords.h>
#include <QJsonArray>
#include <QJsonDocument>

namespace LogRecords = Zephra::App::LogRecords;
namespace StartupTest {

// contactLine repeats this address without its scheme as the visible link text, so both have to
// change together.
const QString SupportContact = QStringLiteral("mailto:help@zephra.example");
// Compared with the href of the driver link in every error dialog, also in those where the link is
// hidden.
const QString DriverLink = QStringLiteral("https://zephra.example/guides/driver-update?id=73");
// Only handed to the host. The dialog check asks whether a window icon is present, not which one.
const QString IconPath = QStringLiteral(":/qt-project.org/qmessagebox/images/qtlogo-64.png");
// The list body that the scenario tests serve as a match is the beginning of this name. Changing
// one without the other turns the listed cases into unlisted ones.
const QString Renderer = QStringLiteral("Zephra FakeGPU 9000 (test driver)");

namespace {

// The three values go in through one arg call, which replaces the markers in a single pass, so a
// percent sign inside a value could not be taken for a marker.
QString contactLine()
{
    return QStringLiteral("Please contact <a href=\"%1\" style=\"%2\">%3</a> to solve this problem.")
        .arg(SupportContact, QString(), QStringLiteral("help@zephra.example"));
}

// The description text a dialog must show. The strict wording has a line of its own for each error
// type, while the other wording shares one line between OutdatedDriver and UnsupportedVersion.
QString headline(ErrorType type, bool strict)
{
    // Without a default label the compiler can warn when a new error type lacks a strict text.
    // Such a type would otherwise drop through to the second switch and be given the other
    // wording.
    if (strict) {
        switch (type) {
        case ErrorType::OutdatedDriver:
            return QStringLiteral("Update your graphics card driver to improve performance");
        case ErrorType::UnsupportedVersion:
            return QStringLiteral("Lumetra cannot start because your system does not support the necessary OpenGL version");
        case ErrorType::DamagedRenderer:
            return QStringLiteral("Lumetra cannot start because your OpenGL renderer is damaged");
        case ErrorType::ProblemDevice:
            return QStringLiteral("Download software OpenGL implementation to improve the stability of work?");
        case ErrorType::UnknownError:
            return QStringLiteral("Lumetra cannot start because of an unknown OpenGL error");
        }
    }
    switch (type) {
    case ErrorType::OutdatedDriver:
    case ErrorType::UnsupportedVersion:
        return QStringLiteral("Obsolete or incompatible OpenGL version detected.");
    case ErrorType::UnknownError:
        return QStringLiteral("Unknown OpenGL error has been detected.");
    // DamagedRenderer and ProblemDevice have text only in the strict wording. Asked for here, they
    // give an empty string, which a dialog matches only with an empty description.
    default:
        return {};
    }
}

// The suggestion text that goes with headline. UnknownError gives the contact line in both
// wordings, and the types without a non-strict headline have no non-strict suggestion either.
QString detail(ErrorType type, bool strict)
{
    if (strict) {
        switch (type) {
        case ErrorType::OutdatedDriver:
            return QStringLiteral("Click the link below to update your graphics card driver. After installing the driver, "
                                  "disable the Use software OpenGL implementation option in the Preferences/");
        case ErrorType::UnsupportedVersion:
            return QStringLiteral("The program needs to download the software openGL implementation to run on your computer.");
        case ErrorType::DamagedRenderer:
            return QStringLiteral("The program needs to download the software OpenGL implementation to run on your computer.");
        case ErrorType::ProblemDevice:
            return QStringLiteral("Your graphics card driver can cause problems with the launch of the program.");
        case ErrorType::UnknownError:
            return contactLine();
        }
    }
    switch (type) {
    case ErrorType::OutdatedDriver:
        return QStringLiteral("Application may not function properly.");
    case ErrorType::UnsupportedVersion:
        return QStringLiteral("Try using software OpenGL implementation.");
    case ErrorType::UnknownError:
        return contactLine();
    default:
        return {};
    }
}

// A missing label or field ends as an empty string, because indexing an absent JSON key gives an
// undefined value and not an error. Going through QVariant also turns numbers and booleans into
// text, which QJsonValue::toString would not.
QString label(const QJsonObject& dialog, const char* name, const char* field = "text")
{
    return dialog[QStringLiteral("labels")][QLatin1String(name)][QLatin1String(field)].toVariant().toString();
}

// Reduces each button to its standard role and style hint, such as "Ok/activeButton", so one list
// comparison covers the number of buttons, their roles and their look.
QStringList buttonsOf(const QJsonObject& dialog)
{
    QStringList buttons;
    for (const QJsonValue& button : dialog[QStringLiteral("buttons")].toArray()) {
        const QJsonObject b = button.toObject();
        buttons << b[QStringLiteral("standard")].toString() + QLatin1Char('/') + b[QStringLiteral("styleHint")].toString();
    }
    // Sorted so that the order of buttons, which can differ between platforms, plays no part.
    // Expected lists therefore have to be written in sorted order, Cancel before Ok.
    buttons.sort();
    return buttons;
}

// Compact form keeps a whole dialog or log record on one line of a failure message.
QString toText(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

::testing::AssertionResult matchErrorDialog(const QJsonObject& d, const Shown& e)
{
    // Differences are collected and not returned at the first one, so a single failed run names
    // everything that is wrong with the dialog.
    QStringList problems;
    auto expect = [&problems](bool ok, const QString& what) {
        if (!ok)
            problems << what;
    };
    expect(d[QStringLiteral("class")].toString() == QLatin1String("OpenglErrorDialog"), QStringLiteral("class"));
    expect(d[QStringLiteral("title")].toString() == QLatin1String("Incompatible OpenGL version"), QStringLiteral("title"));
    // True by default in Shown. A test sets it to false for a dialog that opens after the host
    // window has been destroyed.
    expect(d[QStringLiteral("hasParent")].toBool() == e.hasParent, QStringLiteral("parent window"));
    expect(d[QStringLiteral("hasIcon")].toBool(), QStringLiteral("window icon"));
    expect(label(d, "description") == headline(e.type, e.strictTexts),
           QStringLiteral("description, expected \"%1\"").arg(headline(e.type, e.strictTexts)));
    expect(label(d, "suggestion") == detail(e.type, e.strictTexts),
           QStringLiteral("suggestion, expected \"%1\"").arg(detail(e.type, e.strictTexts)));

    // Only the offer to switch can be declined, so only it has a Cancel button. UpdateDriver and
    // ContactSupport leave the user with Ok alone.
    const bool switching = e.suggestion == Suggestion::SwitchToSoftware;
    const QStringList buttons = switching ? QStringList{QStringLiteral("Cancel/rejectButton"), QStringLiteral("Ok/activeButton")}
                                          : QStringList{QStringLiteral("Ok/activeButton")};
    expect(buttonsOf(d) == buttons, QStringLiteral("buttons, expected %1").arg(buttons.join(QLatin1Char(' '))));

    const bool linkShown = e.suggestion == Suggestion::UpdateDriver;
    expect(d[QStringLiteral("labels")][QStringLiteral("urlDescriptionsLabel")][QStringLiteral("visible")].toBool() == linkShown,
           QStringLiteral("driver link frame visibility"));
    // Starts as false so that a dialog with no downloadDriverLink entry fails. The entry must be
    // there with the right address even when it has to be hidden.
    bool driverLink = false;
    for (const QJsonValue& link : d[QStringLiteral("links")].toArray()) {
        const QJsonObject l = link.toObject();
        if (l[QStringLiteral("label")].toString() == QLatin1String("downloadDriverLink"))
            driverLink = l[QStringLiteral("href")].toString() == DriverLink && l[QStringLiteral("visible")].toBool() == linkShown;
    }
    expect(driverLink, QStringLiteral("driver link href/visibility"));

    const QJsonObject checkbox = d[QStringLiteral("checkbox")].toObject();
    // The checkbox belongs to the non-strict switch offer. UnsupportedVersion with strictTexts
    // false must show it, while the strict ProblemDevice dialog must hide it.
    expect(checkbox[QStringLiteral("visible")].toBool() == (switching && !e.strictTexts), QStringLiteral("checkbox visibility"));
    // Required even where the box is hidden, and also in the case answered with "untick-ok", so
    // the dialog has to be recorded before its answer is carried out.
    expect(checkbox[QStringLiteral("checked")].toBool(), QStringLiteral("checkbox ticked"));

    if (problems.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "error dialog differs in " << problems.join(QStringLiteral("; ")).toStdString()
                                         << "\n  seen: " << toText(d).toStdString();
}

::testing::AssertionResult matchNoConnectionBox(const QJsonObject& d)
{
    // This box has one fixed form, so a single condition is enough and a mismatch prints the whole
    // dialog. Unlike the error dialogs it must have no parent window.
    const bool ok =
        d[QStringLiteral("class")].toString() == QLatin1String("QMessageBox")
        && d[QStringLiteral("title")].toString() == QLatin1String("OpenGL implementation change")
        && d[QStringLiteral("text")].toString()
               == QLatin1String("No Internet connection found. To fix this error an active connection to Internet is "
                                "needed. Please check your network adapter settings.")
        && !d[QStringLiteral("hasParent")].toBool() && buttonsOf(d) == QStringList{QStringLiteral("Ok/activeButton")};
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not the no-connection box: " << toText(d).toStdString();
}

} // namespace

// hasParent is left out of the initialiser and keeps its default of true.
Shown errorDialog(ErrorType type, Suggestion suggestion, bool strictTexts)
{
    return {Shown::Kind::ErrorDialog, type, suggestion, strictTexts};
}

Shown noConnectionBox()
{
    // Only the kind counts here. The other values fill the struct and are not read, since
    // matchNoConnectionBox receives the dialog alone.
    return {Shown::Kind::NoConnectionBox, ErrorType::UnknownError, Suggestion::ContactSupport, false};
}

Shown pendingNotice()
{
    // The same form as a first failure under the tolerant strategy. It keeps the non-strict texts
    // when the start itself runs with the strict strategy.
    return errorDialog(ErrorType::OutdatedDriver, Suggestion::UpdateDriver, false);
}

::testing::AssertionResult showsExactly(const OsaTest::ScenarioResult& result, const std::vector<Shown>& expected)
{
    const QList<QJsonObject> dialogs = result.dialogs();
    // Comparing the counts first keeps the index in the loop below within range, and reports a
    // surplus or missing dialog as such.
    if (dialogs.size() != static_cast<int>(expected.size()))
        return ::testing::AssertionFailure() << dialogs.size() << " dialogs shown, expected " << expected.size() << "\n"
                                             << result.transcript().toStdString();
    // Dialogs are compared pairwise in the order they were shown, so the same windows in another
    // order fail.
    for (size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject& dialog = dialogs.at(static_cast<int>(i));
        const auto match = expected[i].kind == Shown::Kind::ErrorDialog ? matchErrorDialog(dialog, expected[i])
                                                                        : matchNoConnectionBox(dialog);
        if (!match)
            return ::testing::AssertionFailure() << "dialog " << i + 1 << ": " << match.message();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult logsExactly(const OsaTest::ScenarioResult& result, const std::optional<LogRecord>& expected)
{
    // Picks the initializer's own records out of everything logged, so that records from other
    // sources cannot disturb the count below.
    QList<QJsonObject> records;
    for (const QJsonObject& log : result.logs()) {
        // The failure record; a WARNING about the device list is checked where it is expected.
        if (log[QStringLiteral("file")].toString().contains(QLatin1String("OpenglInitializer"))
            && log[QStringLiteral("severity")].toString() != QLatin1String("WARNING"))
            records << log;
    }
    // No expected record means there must be none at all after the filter. A warning has already
    // been dropped and does not fail this.
    if (!expected) {
        if (records.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "unexpected log record: " << toText(records.first()).toStdString();
    }
    if (records.size() != 1)
        return ::testing::AssertionFailure() << records.size() << " start-up log records, expected one\n"
                                             << result.transcript().toStdString();
    const QJsonObject& r = records.first();
    const QString text = r[QStringLiteral("text")].toString();
    // For unsupported version with a count of 3 the text reads: Failed to initialize OpenGL.
    // Reason='OglManager::GetOglVersion() returned unsupported version'. Failure count=3
    const QString head = QStringLiteral("Failed to initialize OpenGL. Reason='") + expected->reason;
    const QString tail = QStringLiteral("'. Failure count=%1").arg(expected->count);
    // A prefix reason leaves the middle of the text open, for the diagnostic details after a
    // thrown exception. The closing quote and the count are still compared exactly.
    const bool textOk = expected->reasonIsPrefix ? text.startsWith(head) && text.endsWith(tail) : text == head + tail;
    // The line number comes from the LogRecords table and follows it when it changes, while file
    // and severity are fixed here.
    if (!textOk || r[QStringLiteral("file")].toString() != QLatin1String("App/OpenglSwitcherAPI/OpenglInitializer")
        || r[QStringLiteral("line")].toInt() != LogRecords::CheckFailed.line || r[QStringLiteral("severity")].toString() != QLatin1String("ERROR"))
        return ::testing::AssertionFailure() << "log record " << toText(r).toStdString() << "\n  expected text "
                                             << (head + (expected->reasonIsPrefix ? QStringLiteral("...") : QString()) + tail).toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ranCleanly(const OsaTest::ScenarioResult& result)
{
    // An exception that the host catches and reports is not a broken run: the tests with a
    // throwing settings service also expect this check to pass.
    if (!result.finished || result.exitCode != 0 || !result.errors().isEmpty())
        return ::testing::AssertionFailure() << "scenario host did not run cleanly\n" << result.transcript().toStdString();
    return ::testing::AssertionSuccess();
}

// The texts of the records that say why a list fetch gave no list.
QStringList fetchFailureRecords(const OsaTest::ScenarioResult& result)
{
    QStringList texts;
    for (const QJsonObject& log : result.logs()) {
        // Records are picked by their line number alone, without a look at file or severity.
        if (log.value(QStringLiteral("line")).toInt() == LogRecords::ListFetchFailed.line)
            texts << log.value(QStringLiteral("text")).toString();
    }
    return texts;
}

// Returns a plain list, so a test can append further flags such as "--load-module" or
// "--watchdog-ms" before the run.
QStringList checkArgs(int strategy, const QString& probe, const QStringList& answers)
{
    QStringList args{QStringLiteral("check"),
                     QStringLiteral("--strategy"), QString::number(strategy),
                     QStringLiteral("--probe"), probe,
                     QStringLiteral("--renderer"), Renderer,
                     QStringLiteral("--window-icon"), IconPath,
                     QStringLiteral("--support-contact"), SupportContact,
                     QStringLiteral("--driver-link"), DriverLink};
    // One flag and value pair per answer, in the order the dialogs are expected. Two answers add
    // four entries.
    for (const QString& answer : answers)
        args << QStringLiteral("--answer") << answer;
    return args;
}

QStringList realCheckArgs(int strategy, const QStringList& answers, const QString& report)
{
    QStringList args = checkArgs(strategy, QStringLiteral("real"), answers);
    // Found at index 5, behind "check" and the strategy and probe pairs. The answers come later in
    // the list, so none of them can be hit by this search.
    const int renderer = args.indexOf(QStringLiteral("--renderer"));
    // Removes two entries, the flag and its value. Removing only the flag would leave the name
    // behind as a stray argument.
    args.erase(args.begin() + renderer, args.begin() + renderer + 2);
    return args << report;
}

} // namespace StartupTest
