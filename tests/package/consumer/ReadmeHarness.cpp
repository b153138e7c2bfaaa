// Drives the README's host from inside, without a line of it changed: it starts with the host's
// QApplication, reports and answers each modal dialog in turn from OSA_HARNESS_ANSWERS ("ok" presses
// the accepting button, anything else dismisses), and ends the host once its main window is shown.
// A progress dialog is reported and left to run. When the main window is up it also says which
// implementation the process runs on. Its lines go to standard output and, with the process id,
// to the file OSA_HARNESS_LOG, which also hears from a host that restarted itself. A watchdog thread
// ends a host that hangs, also one blocked outside the event loop.

#include <OpenglSwitcherAPI/OpenglSwitcherAPI.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

void report(const QString& line)
{
    std::printf("[harness] %s\n", qPrintable(line));
    std::fflush(stdout);
    QFile log(qEnvironmentVariable("OSA_HARNESS_LOG"));
    if (!log.fileName().isEmpty() && log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QStringLiteral("[harness %1] %2\n").arg(QCoreApplication::applicationPid()).arg(line).toUtf8());
}

QStringList& answers()
{
    static QStringList list = qEnvironmentVariable("OSA_HARNESS_ANSWERS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return list;
}

void answer(QWidget* modal)
{
    QStringList texts;
    for (const QLabel* label : modal->findChildren<QLabel*>()) {
        if (label->isVisibleTo(modal) && !label->text().isEmpty())
            texts << label->text();
    }
    report(QStringLiteral("dialog %1 \"%2\": %3")
               .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(),
                    texts.join(QStringLiteral(" | "))));
    if (qobject_cast<QProgressDialog*>(modal))
        return;
    const QString reply = answers().isEmpty() ? QStringLiteral("cancel") : answers().takeFirst();
    if (reply == QLatin1String("ok")) {
        for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>()) {
            for (QAbstractButton* button : box->buttons()) {
                const QDialogButtonBox::ButtonRole role = box->buttonRole(button);
                if (button->isVisibleTo(modal) && (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole)) {
                    button->click();
                    return;
                }
            }
        }
        report(QStringLiteral("no accepting button"));
    }
    modal->close();
}

void poll()
{
    static QPointer<QWidget> answered;
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != answered && modal->isVisible()) {
        answered = modal;
        answer(modal);
    }
    if (!modal) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMainWindow*>(widget) && widget->isVisible()) {
                const bool software = Zephra::App::OpenglSwitchHelper::currentImplementation()
                                      == Zephra::App::OpenglImplementation::Software;
                report(QStringLiteral("main window shown"));
                report(software ? QStringLiteral("implementation Software") : QStringLiteral("implementation System"));
                QCoreApplication::quit();
                return;
            }
        }
    }
    QTimer::singleShot(50, qApp, poll);
}

void startHarness()
{
#if __has_include(<ISettingsManager.h>)
    report(QStringLiteral("bare header names are on the include path"));
#endif
    const int watchdogMs = qEnvironmentVariableIntValue("OSA_HARNESS_WATCHDOG_MS");
    std::thread([watchdogMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(watchdogMs > 0 ? watchdogMs : 60000));
        std::printf("[harness] watchdog: the host did not end in time\n");
        std::fflush(stdout);
        std::_Exit(97);
    }).detach();
    QTimer::singleShot(0, qApp, poll);
    qAddPostRoutine([] { report(QStringLiteral("ended")); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startHarness)
