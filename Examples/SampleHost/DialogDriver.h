#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <utility>

class QWidget;

// Stands in for the person at the screen: each modal dialog that appears is described on stdout,
// saved as a PNG when a folder is given, and answered with the next answer of the list.
// A progress dialog asks nothing and takes no answer. Without answers (interactive use) dialogs
// are left to the person; otherwise a watchdog closes any dialog left open, so nothing hangs.
class DialogDriver : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QStringList answers;
        QString screenshotDir;
        QString screenshotPrefix;
        bool interactive = false;
        int watchdogMs = 20000;
    };

    explicit DialogDriver(Options options, QObject* parent = nullptr);

    void start();
    QStringList remainingAnswers() const { return m_options.answers; }
    // Hands the unused answers on (to a restarted host): they no longer count as left over here.
    QStringList takeRemainingAnswers() { return std::exchange(m_options.answers, {}); }
    int dialogsSeen() const { return m_seen; }
    int problems() const { return m_problems; }

    // The visible texts of a dialog's labels, rich text turned into plain text, in widget order.
    static QStringList visibleTexts(QWidget* dialog);
    // Saves what the dialog shows now; returns the file written, or an empty string.
    static QString saveScreenshot(QWidget* dialog, const QString& filePath);

private:
    void poll();
    void describe(QWidget* dialog);
    bool answer(QWidget* dialog, const QString& answer);
    void problem(const QString& text);

    Options m_options;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    int m_pollsSeen = 0;
    bool m_handled = false;
    QElapsedTimer m_since;
    int m_seen = 0;
    int m_problems = 0;
};
