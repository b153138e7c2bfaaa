#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace OsaScenario {

// Watches for modal widgets and answers each new one with the next answer of a list, as a user
// would. Every modal widget seen is reported as one "dialog" line first. A modal widget that is
// left without an answer, or that stays after its answer, is reported as an error and closed by a
// watchdog, so that a scenario never hangs.
class DialogAnswerer : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Done, Wait };
    // An answer acts on the modal widget; Wait asks to be called again at the next poll.
    using Answer = std::function<Outcome(QWidget* modal)>;

    DialogAnswerer(const QStringList& answers, int watchdogMs, QObject* parent = nullptr);

    // Answers beyond the built-in ones ("ok", "tick-ok", "untick-ok", "cancel", "escape", "close",
    // "button:<text>"), e.g. registered by a scenario mode for its own dialogs.
    static void registerAnswer(const QString& name, Answer answer);

    // What a dialog looks like: class, title, object name, labels, visible buttons, check box, links.
    static QJsonObject describe(QWidget* modal);

    void start();
    int dialogsSeen() const { return m_seen; }
    QStringList remainingAnswers() const { return m_answers; }

private:
    void poll();
    bool apply(const QString& answer, QWidget* modal, Outcome& outcome);

    QStringList m_answers;
    int m_watchdogMs;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    QString m_currentAnswer;
    bool m_answered = false;
    QElapsedTimer m_since;
    int m_seen = 0;
};

} // namespace OsaScenario
