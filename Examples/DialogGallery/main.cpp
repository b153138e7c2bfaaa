/*
 * Renders the OpenGL error dialogs and the dialogs of an implementation switch into PNG files and
 * prints a line for each saved picture. main first sets up style, icon and style sheet, then shows
 * the error dialogs one by one without a modal loop, and last runs the switch attempts, whose
 * modal dialogs are answered from a polling timer. Failures are written to stderr and added up in
 * one counter, so a failed picture does not stop the later ones; the counter decides the exit
 * code.
 */
#include "OpenglErrorDialog.h"
#include "SampleCustomization.h"
#include "SampleLinks.h"

#include <InternetConnection.h>
#include <OpenglSwitcherAPI.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QIcon>
#include <QPixmap>
#include <QProgressDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Zephra::App;

namespace {

QString typeName(OpenglErrorType type)
{
    // Without a default label a compiler can warn when a new enumerator is not handled; the empty
    // string is only for values outside the list. The names end up in file names and captions.
    switch (type) {
    case OpenglErrorType::OutdatedDriver: return QStringLiteral("OutdatedDriver");
    case OpenglErrorType::UnsupportedVersion: return QStringLiteral("UnsupportedVersion");
    case OpenglErrorType::DamagedRenderer: return QStringLiteral("DamagedRenderer");
    case OpenglErrorType::ProblemDevice: return QStringLiteral("ProblemDevice");
    case OpenglErrorType::UnknownError: return QStringLiteral("UnknownError");
    }
    return QString();
}

QString suggestionName(OpenglSuggestion suggestion)
{
    switch (suggestion) {
    case OpenglSuggestion::UpdateDriver: return QStringLiteral("UpdateDriver");
    case OpenglSuggestion::SwitchToSoftware: return QStringLiteral("SwitchToSoftware");
    case OpenglSuggestion::ContactSupport: return QStringLiteral("ContactSupport");
    }
    return QString();
}

// The remedy the start-up check pairs with each error type.
OpenglSuggestion pairedSuggestion(OpenglErrorType type, InitializationStrategy strategy)
{
    if (type == OpenglErrorType::OutdatedDriver)
        return OpenglSuggestion::UpdateDriver;
    if (type == OpenglErrorType::UnknownError)
        return OpenglSuggestion::ContactSupport;
    // Still open here are UnsupportedVersion, DamagedRenderer and ProblemDevice. The first leads
    // to software under both strategies, the other two only under Strict; DamagedRenderer with
    // Tolerant falls through to ContactSupport.
    if (type == OpenglErrorType::UnsupportedVersion || strategy == InitializationStrategy::Strict)
        return OpenglSuggestion::SwitchToSoftware;
    return OpenglSuggestion::ContactSupport;
}

// Under the tolerant strategy the start-up check reports neither a damaged renderer nor a listed
// device, and the catalogue has no texts for them: such a dialog would be drawn blank.
bool shownByTheCheck(OpenglErrorType type, InitializationStrategy strategy)
{
    return strategy == InitializationStrategy::Strict
           || (type != OpenglErrorType::DamagedRenderer && type != OpenglErrorType::ProblemDevice);
}

// Buttons without icons, as Windows draws them.
class WindowsLikeButtons : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Zero makes a button box leave out the icons of its standard buttons; every other hint
        // goes on to the wrapped style.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Holds the target folder, the file name prefix and the failure count of one run; its methods
// report through save and fail, which both raise that count.
class Gallery
{
public:
    // prefix goes before every file name, so that two looks can lie side by side.
    Gallery(const QString& outputDir, const QString& prefix)
        : m_dir(outputDir)
        , m_prefix(prefix)
    {
        // Creates missing parent folders too and accepts an existing one. It has to happen before
        // the first save, because writing a pixmap creates no folders.
        QDir().mkpath(outputDir);
    }

    bool save(QWidget* widget, const QString& file, const QString& caption)
    {
        const QString path = m_dir.filePath(m_prefix + file);
        // grab has the widget paint itself into a pixmap, so windows lying over it on the screen
        // do not get into the picture.
        if (!widget->grab().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++m_failures;
            return false;
        }
        std::printf("%s  %dx%d  %s\n", qPrintable(m_prefix + file), widget->width(), widget->height(), qPrintable(caption));
        return true;
    }

    void fail(const QString& text)
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        ++m_failures;
    }

    void errorDialog(OpenglErrorType type, InitializationStrategy strategy)
    {
        auto customization = std::make_shared<SampleCustomization>();
        auto links = std::make_shared<SampleLinks>();
        OpenglErrorDialog dialog(nullptr, customization, links, type, strategy);
        dialog.setWindowIcon(QIcon(QString::fromStdString(customization->windowIconPath())));
        const OpenglSuggestion suggestion = pairedSuggestion(type, strategy);
        dialog.setSuggestion(suggestion, strategy);
        dialog.show();
        // show only queues part of the work; running the pending events lets the dialog be laid
        // out and painted before it is grabbed.
        QCoreApplication::processEvents();
        const QString strategyName = strategy == InitializationStrategy::Strict ? QStringLiteral("strict") : QStringLiteral("tolerant");
        // DamagedRenderer under Strict becomes error-strict-DamagedRenderer.png, with the
        // gallery's prefix in front.
        save(&dialog, QStringLiteral("error-%1-%2.png").arg(strategyName, typeName(type)),
             QStringLiteral("%1 under the %2 strategy, with %3").arg(typeName(type), strategyName, suggestionName(suggestion)));
        dialog.close();
    }

    // Runs one switch attempt; `onDialog` is given each modal dialog as it appears and answers it.
    void switchAttempt(int confirmed, const std::function<bool(QWidget*)>& onDialog)
    {
        QTimer poll;
        QElapsedTimer since;
        QWidget* current = nullptr;
        bool answered = false;
        poll.setInterval(25);
        // The lambda captures locals by reference, which holds because the timer is stopped before
        // this method returns. It can only fire while an event loop runs inside the switch calls
        // below, so it must be started before them.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Each new dialog gets a fresh clock and an open answer, so one attempt can pass
            // through several dialogs in a row.
            if (modal != current) {
                current = modal;
                answered = false;
                since.start();
            }
            // The answer is first tried once the dialog has been up for more than 50 ms, then
            // again on later ticks until onDialog returns true.
            if (!answered && since.elapsed() > 50)
                answered = onDialog(modal);
            // Nothing must hang the gallery: a dialog left open is closed and counted as a failure.
            if (since.elapsed() > 10000) {
                fail(QStringLiteral("\"%1\" left open; closed by the watchdog").arg(modal->windowTitle()));
                modal->close();
                since.restart();
            }
        });
        poll.start();
        OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
        auto switcher = OpenglSwitchHelper::createSwitcher(nullptr);
        switcher->switchImplementation({}, confirmed, 0, nullptr);
        switcher.reset();
        poll.stop();
    }

    void pressButton(QWidget* modal, QDialogButtonBox::StandardButton which)
    {
        for (QDialogButtonBox* box : modal->findChildren<QDialogButtonBox*>()) {
            // button returns null when the box lacks that standard button, so the first box that
            // has it is used and a dialog without one ends in a failure.
            if (QPushButton* button = box->button(which)) {
                button->click();
                return;
            }
        }
        fail(QStringLiteral("no such button in \"%1\"").arg(modal->windowTitle()));
    }

    void switchDialogs()
    {
        // The first attempt passes 0 for confirmed and cancels the restart confirmation; the later
        // ones pass 1, as if the user had already agreed.
        switchAttempt(0, [this](QWidget* modal) {
            save(modal, QStringLiteral("switch-restart-confirmation.png"), QStringLiteral("The restart confirmation"));
            pressButton(modal, QDialogButtonBox::Cancel);
            return true;
        });

        SetConnectivityOverride(ConnectivityOverride::ForceUnavailable);
        switchAttempt(1, [this](QWidget* modal) {
            save(modal, QStringLiteral("switch-no-connection.png"), QStringLiteral("No Internet connection"));
            pressButton(modal, QDialogButtonBox::Ok);
            return true;
        });

        // The server sends 42 % of the archive and then holds the connection open.
        SetConnectivityOverride(ConnectivityOverride::ForceAvailable);
        switchAttempt(1, [this](QWidget* modal) {
            auto* progress = qobject_cast<QProgressDialog*>(modal);
            // Returning false leaves the dialog unanswered, so the next tick looks again until the
            // value is exactly 42. If it never gets there, the watchdog counts a failure after ten
            // seconds.
            if (!progress || progress->value() != 42)
                return false;
            // The picture has to come before the cancel, which resets the progress dialog.
            save(modal, QStringLiteral("switch-progress-42.png"), QStringLiteral("The download progress at 42 %"));
            progress->cancel();
            return true;
        });
        // The override outlasts a single attempt, so it is put back once the last one is done.
        SetConnectivityOverride(ConnectivityOverride::None);
    }

    int failures() const { return m_failures; }

private:
    QDir m_dir;
    QString m_prefix;
    int m_failures = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephra"));
    QCoreApplication::setApplicationName(QStringLiteral("DialogGallery"));
    const QStringList args = QCoreApplication::arguments();
    // The program name counts as an argument: size 2 is the plain call, and size 3 is accepted
    // only with exactly --native at the end.
    const bool native = args.size() == 3 && args.at(2) == QLatin1String("--native");
    if (args.size() != 2 && !native) {
        std::fprintf(stderr, "usage: DialogGallery <output folder> [--native]\n");
        return 2;
    }
    // The native look is the platform's own style and theme, as a Linux desktop draws the dialogs
    // (icons on the standard buttons); the other one draws the buttons as Windows does.
    if (!native)
        QApplication::setStyle(new WindowsLikeButtons);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/SampleHost/sample-host.xpm")));
    // A qproperty entry writes the Qt property of that name when the dialog is polished, which
    // happens by the time it is shown, so the link colour is in the picture.
    app.setStyleSheet(QStringLiteral("OpenglErrorDialog { qproperty-linkStyle: \"color: #2f6fd0;\"; }"));

    Gallery gallery(args.at(1), native ? QStringLiteral("native-") : QString());
    for (InitializationStrategy strategy : {InitializationStrategy::Strict, InitializationStrategy::Tolerant}) {
        for (OpenglErrorType type : {OpenglErrorType::OutdatedDriver, OpenglErrorType::UnsupportedVersion,
                                     OpenglErrorType::DamagedRenderer, OpenglErrorType::ProblemDevice,
                                     OpenglErrorType::UnknownError}) {
            // Leads to eight error dialogs: all five types under Strict and three under Tolerant.
            if (shownByTheCheck(type, strategy))
                gallery.errorDialog(type, strategy);
        }
    }
    gallery.switchDialogs();
    return gallery.failures() == 0 ? 0 : 1;
}
