/*
 * Watches for modal dialogs of the running application, prints what they show, saves pictures if a
 * folder is set, and answers them from a prepared list. start arms a timer that calls poll; this
 * works while a dialog blocks its caller, because a modal dialog runs an event loop in which
 * timers still fire. poll follows the active dialog, hands it to describe and then to answer, and
 * closes it when it stays open too long. Problems are printed and counted, and the run goes on.
 */
#include "DialogDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <cstdio>

namespace {

void say(const QString& text)
{
    // Flushed line by line, so that a reader on a pipe sees the progress while a dialog is still
    // open.
    std::printf("[host] %s\n", qPrintable(text));
    std::fflush(stdout);
}

QString plain(const QString& text)
{
    // Rich text loses its tags and has its entities decoded, so "<b>A</b> &amp; B" becomes "A &
    // B"; other text passes unchanged.
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

QString buttonText(const QAbstractButton* button)
{
    // Drops the shortcut marker: "&Cancel" reads "Cancel", the form that a "button:" answer has to
    // use.
    return button->text().remove(QLatin1Char('&'));
}

QList<QAbstractButton*> visibleButtons(QWidget* dialog)
{
    QList<QAbstractButton*> result;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // A check box is an abstract button too and is left out here, since it is reported and set
        // separately.
        if (!qobject_cast<QCheckBox*>(button) && button->isVisibleTo(dialog))
            result.append(button);
    }
    return result;
}

QAbstractButton* buttonWithRole(QWidget* dialog, QDialogButtonBox::ButtonRole wanted)
{
    for (QAbstractButton* button : visibleButtons(dialog)) {
        // Only buttons sitting directly in a button box have a role; the first visible match wins,
        // and null means there is none.
        if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget())) {
            if (box->buttonRole(button) == wanted)
                return button;
        }
    }
    return nullptr;
}

QCheckBox* visibleCheckBox(QWidget* dialog)
{
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        if (box->isVisibleTo(dialog))
            return box;
    }
    return nullptr;
}

QString slug(const QString& text)
{
    // "Zephra::App::OpenglErrorDialog" becomes "zephra-app-openglerrordialog"; at most 48
    // characters are kept.
    QString result = text.toLower();
    result.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    while (result.startsWith(QLatin1Char('-')))
        result.remove(0, 1);
    while (result.endsWith(QLatin1Char('-')))
        result.chop(1);
    return result.left(48);
}

} // namespace

DialogDriver::DialogDriver(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    m_timer.setInterval(25);
    connect(&m_timer, &QTimer::timeout, this, &DialogDriver::poll);
}

void DialogDriver::start()
{
    // An empty folder name turns screenshots off, here and in describe.
    if (!m_options.screenshotDir.isEmpty())
        QDir().mkpath(m_options.screenshotDir);
    m_timer.start();
}

QStringList DialogDriver::visibleTexts(QWidget* dialog)
{
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(dialog) || label->text().trimmed().isEmpty())
            continue;
        // A line break in rich text is a line of its own, as the user sees it.
        static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
        for (const QString& line : label->text().split(lineBreak))
            texts.append(plain(line).simplified());
    }
    return texts;
}

QString DialogDriver::saveScreenshot(QWidget* dialog, const QString& filePath)
{
    const QPixmap picture = dialog->grab();
    return picture.save(filePath, "PNG") ? filePath : QString();
}

void DialogDriver::problem(const QString& text)
{
    ++m_problems;
    say(QStringLiteral("PROBLEM: %1").arg(text));
}

void DialogDriver::describe(QWidget* dialog)
{
    // poll has already raised m_seen, so the first dialog is number 1.
    say(QStringLiteral("dialog %1 (%2) \"%3\"")
            .arg(m_seen)
            .arg(QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle()));
    for (const QString& text : visibleTexts(dialog))
        say(QStringLiteral("  | %1").arg(text));
    static const QRegularExpression anchor(QStringLiteral("<a\\s+href=\"([^\"]*)\""));
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        auto links = anchor.globalMatch(label->text());
        while (label->isVisibleTo(dialog) && links.hasNext())
            say(QStringLiteral("  | link: %1").arg(links.next().captured(1)));
    }
    if (QCheckBox* box = visibleCheckBox(dialog))
        say(QStringLiteral("  | [%1] %2").arg(box->isChecked() ? QStringLiteral("x") : QStringLiteral(" "), box->text()));
    QStringList buttons;
    for (QAbstractButton* button : visibleButtons(dialog))
        buttons.append(buttonText(button));
    if (!buttons.isEmpty())
        say(QStringLiteral("  buttons: %1").arg(buttons.join(QStringLiteral(", "))));
    if (!m_options.screenshotDir.isEmpty()) {
        // With the prefix "run-" a QMessageBox that comes third is saved as
        // run-03-qmessagebox.png.
        const QString name = QStringLiteral("%1%2-%3.png")
                                 .arg(m_options.screenshotPrefix)
                                 .arg(m_seen, 2, 10, QLatin1Char('0'))
                                 .arg(slug(QString::fromLatin1(dialog->metaObject()->className())));
        const QString saved = saveScreenshot(dialog, QDir(m_options.screenshotDir).filePath(name));
        if (saved.isEmpty())
            problem(QStringLiteral("could not save the screenshot %1").arg(name));
        else
            say(QStringLiteral("  screenshot: %1").arg(QDir::current().relativeFilePath(saved)));
    }
}

// Carries out one answer word and returns false when the word is unknown or the dialog lacks the
// button or check box it needs; the caller reports that as a problem.
bool DialogDriver::answer(QWidget* dialog, const QString& answer)
{
    auto press = [&](QAbstractButton* button) {
        if (!button)
            return false;
        button->click();
        return true;
    };
    if (answer == QLatin1String("ok"))
        return press(buttonWithRole(dialog, QDialogButtonBox::AcceptRole));
    if (answer == QLatin1String("cancel"))
        return press(buttonWithRole(dialog, QDialogButtonBox::RejectRole));
    if (answer == QLatin1String("tick-ok") || answer == QLatin1String("untick-ok")) {
        QCheckBox* box = visibleCheckBox(dialog);
        if (!box)
            return false;
        box->setChecked(answer == QLatin1String("tick-ok"));
        return press(buttonWithRole(dialog, QDialogButtonBox::AcceptRole));
    }
    if (answer == QLatin1String("escape") || answer == QLatin1String("close")) {
        // reject is what the Escape key triggers in a QDialog, so this also works on a dialog
        // without a cancel button.
        if (auto* plainDialog = qobject_cast<QDialog*>(dialog))
            plainDialog->reject();
        else
            dialog->close();
        return true;
    }
    if (answer.startsWith(QLatin1String("button:"))) {
        for (QAbstractButton* button : visibleButtons(dialog)) {
            // mid(7) skips the seven characters of "button:", so "button:Retry" presses the button
            // reading exactly Retry, case included.
            if (buttonText(button) == answer.mid(7))
                return press(button);
        }
    }
    return false;
}

void DialogDriver::poll()
{
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog)
        return;
    if (dialog != m_current.data()) {
        // A dialog that comes back on top after a nested one closed has been handled already.
        m_current = dialog;
        m_pollsSeen = 0;
        m_handled = dialog->property("sampleHostHandled").toBool();
        m_since.start();
    }
    ++m_pollsSeen;

    auto* progress = qobject_cast<QProgressDialog*>(dialog);
    // Described one poll after it appeared, once its show handling has fixed texts and size; a
    // progress dialog once it shows some progress.
    const bool ready = progress ? progress->value() > 0 : m_pollsSeen >= 2;
    if (!m_handled && ready) {
        m_handled = true;
        // Set before the answer is given, so that a dialog whose button opens another one is
        // already marked when it comes back on top.
        dialog->setProperty("sampleHostHandled", true);
        ++m_seen;
        describe(dialog);
        m_since.restart();
        // A progress dialog uses up no answer: it is described and left to run. In interactive
        // mode the user does the answering.
        if (!progress && !m_options.interactive) {
            if (m_options.answers.isEmpty()) {
                problem(QStringLiteral("no answer left for this dialog"));
            } else {
                // The answer leaves the list before it is tried, so one that does not fit is
                // spent, and the dialog stays open until the watchdog closes it.
                const QString next = m_options.answers.takeFirst();
                say(QStringLiteral("  answer: %1").arg(next));
                if (!answer(dialog, next))
                    problem(QStringLiteral("the answer \"%1\" does not fit this dialog").arg(next));
            }
        }
    }

    // This also catches a dialog that never became ready, such as a progress dialog stuck at 0.
    if (!m_options.interactive && m_since.elapsed() > m_options.watchdogMs) {
        problem(QStringLiteral("\"%1\" still open after %2 ms; closed by the watchdog")
                    .arg(dialog->windowTitle())
                    .arg(m_options.watchdogMs));
        // Gives a dialog that refuses to close another full period, instead of a new problem on
        // every tick.
        m_since.restart();
        if (auto* plainDialog = qobject_cast<QDialog*>(dialog))
            plainDialog->reject();
        else
            dialog->close();
    }
}
