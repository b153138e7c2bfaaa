/*
 * Polls for the active modal widget, describes each new one as a JSON line and acts on it with the
 * next scripted answer. A timer drives poll(), which calls describe() at first sight and apply()
 * until the answer is done, then lets the watchdog dismiss whatever stays open. Sequence number,
 * answer and answered state are stored as properties on the widget, so they survive a nested
 * dialog taking its place for a while. Registered answers live in one map shared by all instances.
 */
#include "DialogAnswerer.h"

#include "Scenario.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTest>

#include <map>

namespace OsaScenario {

namespace {

// A function-local static exists from its first use, so an answer may be registered even during
// static initialization.
std::map<QString, DialogAnswerer::Answer>& extraAnswers()
{
    static std::map<QString, DialogAnswerer::Answer> answers;
    return answers;
}

// Drops the mnemonic marks, so "&Quit" reads "Quit". Both the reported text and the "button:"
// answers use this form, so a reported text can be used as an answer unchanged.
QString plainText(const QAbstractButton* button)
{
    return button->text().remove(QLatin1Char('&'));
}

// Looks at the button box directly around the button, then for a message box further up. Both
// classes give the same numbers to the same standard buttons, so one int serves for either. A
// custom button gives NoButton.
int standardButtonOf(QAbstractButton* button)
{
    if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget()))
        return box->standardButton(button);
    for (QWidget* w = button->parentWidget(); w; w = w->parentWidget()) {
        if (auto* messageBox = qobject_cast<QMessageBox*>(w))
            return messageBox->standardButton(button);
    }
    return QDialogButtonBox::NoButton;
}

// Looks the name up in Qt's meta-object: 0x400 gives "Ok". A value without a key comes out as a
// decimal number.
QString standardButtonName(int value)
{
    const QMetaObject& meta = QDialogButtonBox::staticMetaObject;
    const QMetaEnum buttons = meta.enumerator(meta.indexOfEnumerator("StandardButtons"));
    const char* key = buttons.valueToKey(value);
    return key ? QString::fromLatin1(key) : QString::number(value);
}

// Check boxes are abstract buttons too, but they are reported and ticked separately, so they are
// left out here.
QList<QAbstractButton*> visibleButtons(QWidget* modal)
{
    QList<QAbstractButton*> result;
    for (QAbstractButton* button : modal->findChildren<QAbstractButton*>()) {
        if (qobject_cast<QCheckBox*>(button) || !button->isVisibleTo(modal))
            continue;
        result.append(button);
    }
    return result;
}

// An exact standard button wins wherever it stands in the list; the first button with the role is
// only a fallback. For "ok", a custom "Restart" button with AcceptRole is pressed when there is no
// Ok button.
QAbstractButton* findButton(QWidget* modal, int standard, QDialogButtonBox::ButtonRole role)
{
    QAbstractButton* byRole = nullptr;
    for (QAbstractButton* button : visibleButtons(modal)) {
        if (standardButtonOf(button) == standard)
            return button;
        auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget());
        if (!byRole && box && box->buttonRole(button) == role)
            byRole = button;
    }
    return byRole;
}

QCheckBox* visibleCheckBox(QWidget* modal)
{
    for (QCheckBox* box : modal->findChildren<QCheckBox*>()) {
        if (box->isVisibleTo(modal))
            return box;
    }
    return nullptr;
}

bool click(QAbstractButton* button, const QString& what)
{
    // The callers do not use the result: the answer counts as given, and the watchdog closes the
    // dialog if it stays.
    if (!button) {
        emitError(QStringLiteral("no visible %1 button to press").arg(what));
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void setTicked(QWidget* modal, bool ticked)
{
    QCheckBox* box = visibleCheckBox(modal);
    if (!box) {
        emitError(QStringLiteral("no visible check box to change"));
        return;
    }
    // A click toggles the box, so it is sent only when the state differs. It lands near the left
    // edge, on the indicator, because the middle of a stretched box can lie outside the area that
    // reacts.
    if (box->isChecked() != ticked)
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
}

// A QMessageBox without an escape button ignores close(), so dialogs are rejected instead.
void dismiss(QWidget* modal)
{
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

} // namespace

DialogAnswerer::DialogAnswerer(const QStringList& answers, int watchdogMs, QObject* parent)
    : QObject(parent)
    , m_answers(answers)
    , m_watchdogMs(watchdogMs)
{
    m_timer.setInterval(20);
    // The timer also fires inside the event loop of a modal exec(), which is how a dialog gets
    // answered while the code that opened it is blocked.
    connect(&m_timer, &QTimer::timeout, this, &DialogAnswerer::poll);
}

void DialogAnswerer::registerAnswer(const QString& name, Answer answer)
{
    // Registering a name again replaces the earlier answer.
    extraAnswers()[name] = std::move(answer);
}

void DialogAnswerer::start()
{
    m_timer.start();
}

QJsonObject DialogAnswerer::describe(QWidget* modal)
{
    QJsonObject line;
    line.insert(QStringLiteral("class"), QString::fromLatin1(modal->metaObject()->className()));
    line.insert(QStringLiteral("title"), modal->windowTitle());
    line.insert(QStringLiteral("objectName"), modal->objectName());
    line.insert(QStringLiteral("hasParent"), modal->parentWidget() != nullptr);
    // An icon with no image (an unreadable path) counts as none.
    line.insert(QStringLiteral("hasIcon"), !modal->windowIcon().availableSizes().isEmpty());
    // A window without an icon of its own shows its parent's: only this says the code set one.
    line.insert(QStringLiteral("ownIcon"), modal->testAttribute(Qt::WA_SetWindowIcon));
    line.insert(QStringLiteral("windowFlags"), QStringLiteral("0x%1").arg(static_cast<quint32>(modal->windowFlags()), 8, 16, QLatin1Char('0')));
    // The property is optional; a widget without it gets no "requestedFlags" entry at all.
    const QVariant requested = modal->property("alertBoxFlags");
    if (requested.isValid())
        line.insert(QStringLiteral("requestedFlags"), QStringLiteral("0x%1").arg(requested.toUInt(), 8, 16, QLatin1Char('0')));
    line.insert(QStringLiteral("fixedSize"), modal->minimumSize() == modal->maximumSize());
    line.insert(QStringLiteral("contextHelp"), modal->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    if (auto* messageBox = qobject_cast<QMessageBox*>(modal))
        line.insert(QStringLiteral("text"), messageBox->text());

    // Matches only anchors whose href comes first, with a style directly after it if there is one.
    // Without a style the second capture is empty.
    static const QRegularExpression anchor(QStringLiteral("<a\\s+href=\"([^\"]*)\"(?:\\s+style=\"([^\"]*)\")?"));
    QJsonObject labels;
    QJsonArray links;
    // The object name is the key, so labels without one are skipped. Of two labels with the same
    // name the later one replaces the earlier in "labels", while the links of both are kept.
    for (QLabel* label : modal->findChildren<QLabel*>()) {
        if (label->objectName().isEmpty())
            continue;
        labels.insert(label->objectName(),
                      QJsonObject{{QStringLiteral("text"), label->text()},
                                  {QStringLiteral("visible"), label->isVisibleTo(modal)}});
        auto matches = anchor.globalMatch(label->text());
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            links.append(QJsonObject{{QStringLiteral("label"), label->objectName()},
                                     {QStringLiteral("href"), match.captured(1)},
                                     {QStringLiteral("style"), match.captured(2)},
                                     {QStringLiteral("visible"), label->isVisibleTo(modal)}});
        }
    }
    line.insert(QStringLiteral("labels"), labels);
    line.insert(QStringLiteral("links"), links);

    QJsonArray buttons;
    for (QAbstractButton* button : visibleButtons(modal)) {
        const int standard = standardButtonOf(button);
        buttons.append(QJsonObject{
            {QStringLiteral("text"), plainText(button)},
            {QStringLiteral("standard"), standard == QDialogButtonBox::NoButton ? QString() : standardButtonName(standard)},
            {QStringLiteral("styleHint"), button->property("styleHint").toString()}});
    }
    line.insert(QStringLiteral("buttons"), buttons);

    // The first check box is reported even when hidden, with its visibility, whereas setTicked()
    // works on the first visible one.
    const QList<QCheckBox*> checkBoxes = modal->findChildren<QCheckBox*>();
    if (!checkBoxes.isEmpty()) {
        QCheckBox* box = checkBoxes.first();
        line.insert(QStringLiteral("checkbox"),
                    QJsonObject{{QStringLiteral("objectName"), box->objectName()},
                                {QStringLiteral("text"), box->text()},
                                {QStringLiteral("visible"), box->isVisibleTo(modal)},
                                {QStringLiteral("checked"), box->isChecked()}});
    }
    return line;
}

// Returns false only for an answer it does not know. A known answer whose button is missing
// reports its own error and still returns true.
bool DialogAnswerer::apply(const QString& answer, QWidget* modal, Outcome& outcome)
{
    outcome = Outcome::Done;
    // Registered answers are looked up first, so one named "ok" would replace the built-in. Only
    // they can set the outcome to Wait.
    const auto extra = extraAnswers().find(answer);
    if (extra != extraAnswers().end()) {
        outcome = extra->second(modal);
        return true;
    }
    if (answer == QLatin1String("ok")) {
        click(findButton(modal, QDialogButtonBox::Ok, QDialogButtonBox::AcceptRole), answer);
    } else if (answer == QLatin1String("cancel")) {
        click(findButton(modal, QDialogButtonBox::Cancel, QDialogButtonBox::RejectRole), answer);
    } else if (answer == QLatin1String("tick-ok") || answer == QLatin1String("untick-ok")) {
        // The box is changed first, because pressing the button may close the dialog.
        setTicked(modal, answer == QLatin1String("tick-ok"));
        click(findButton(modal, QDialogButtonBox::Ok, QDialogButtonBox::AcceptRole), QStringLiteral("ok"));
    } else if (answer == QLatin1String("escape")) {
        QTest::keyClick(modal, Qt::Key_Escape);
    } else if (answer == QLatin1String("close")) {
        modal->close();
    } else if (answer.startsWith(QLatin1String("button:"))) {
        // Skips the seven characters of "button:", so "button:Quit" looks for "Quit". The loop
        // does not stop at a match, so the last of several buttons with the same text is pressed.
        const QString text = answer.mid(7);
        QAbstractButton* wanted = nullptr;
        for (QAbstractButton* button : visibleButtons(modal)) {
            if (plainText(button) == text)
                wanted = button;
        }
        click(wanted, text);
    } else {
        return false;
    }
    return true;
}

void DialogAnswerer::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;

    // m_current is a QPointer and turns null when its dialog is destroyed, so a new dialog at the
    // same address is still taken as new.
    if (modal != m_current.data()) {
        m_current = modal;
        m_answered = false;
        m_since.start();
        if (!modal->property("osaScenarioSeen").toBool()) {
            // A dialog that comes back on top after a nested one closed keeps the answer it had.
            modal->setProperty("osaScenarioSeen", true);
            ++m_seen;
            modal->setProperty("osaScenarioSeq", m_seen);
            QJsonObject line = describe(modal);
            line.insert(QStringLiteral("type"), QStringLiteral("dialog"));
            line.insert(QStringLiteral("seq"), m_seen);
            emitLine(line);
            // Answers are used up in the order in which dialogs first appear. When none are left
            // the answer is empty, nothing is applied and the watchdog closes the dialog.
            m_currentAnswer = m_answers.isEmpty() ? QString() : m_answers.takeFirst();
            modal->setProperty("osaScenarioAnswer", m_currentAnswer);
        } else {
            // Restoring the answered state as well keeps a dialog that comes back from being
            // answered twice.
            m_currentAnswer = modal->property("osaScenarioAnswer").toString();
            m_answered = modal->property("osaScenarioAnswered").toBool();
        }
    }

    // After Wait m_answered stays false, so the next poll applies the same answer again. The clock
    // is not restarted for that, so the watchdog also ends a wait that takes too long.
    if (!m_answered && !m_currentAnswer.isEmpty()) {
        Outcome outcome = Outcome::Done;
        // Read before the answer is applied, since the widget may be gone when the line is
        // written.
        const int seq = modal->property("osaScenarioSeq").toInt();
        const QPointer<QWidget> alive(modal);
        if (!apply(m_currentAnswer, modal, outcome)) {
            emitError(QStringLiteral("unknown answer \"%1\"").arg(m_currentAnswer));
            outcome = Outcome::Done;
        }
        // An answer may destroy the dialog, e.g. together with its parent window.
        if (!alive) {
            // From here on modal dangles: the line uses the saved number, and the return keeps the
            // watchdog code below from touching the widget.
            emitLine({{QStringLiteral("type"), QStringLiteral("answer")}, {QStringLiteral("answer"), m_currentAnswer},
                      {QStringLiteral("seq"), seq}});
            m_answered = true;
            return;
        }
        if (outcome == Outcome::Done) {
            m_answered = true;
            modal->setProperty("osaScenarioAnswered", true);
            emitLine({{QStringLiteral("type"), QStringLiteral("answer")},
                      {QStringLiteral("answer"), m_currentAnswer},
                      {QStringLiteral("seq"), modal->property("osaScenarioSeq").toInt()}});
            // Gives the dialog a full watchdog period to close after its answer. With a limit of
            // 1000 ms and an answer at 300 ms, it is dismissed at the first poll after 1300 ms.
            m_since.restart();
        }
    }

    if (m_since.elapsed() > m_watchdogMs) {
        emitError(QStringLiteral("%1 \"%2\" left open%3; closed by the watchdog")
                      .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(),
                           m_currentAnswer.isEmpty() ? QStringLiteral(" without an answer")
                                                     : QStringLiteral(" after answer \"%1\"").arg(m_currentAnswer)));
        // Restarted before the dismissal, so a dialog that survives it is reported once per period
        // and not at every poll.
        m_since.restart();
        dismiss(modal);
    }
}

} // namespace OsaScenario
