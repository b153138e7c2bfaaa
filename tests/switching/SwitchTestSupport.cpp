/*
 * Test helpers that record tracker events, build and read files and zip archives, and stop a test
 * that would hang. The file helpers report failure through their return value. The watchdog hangs
 * its timers on qApp, so the application object must exist before it is armed, and its callbacks
 * run from the event loop. It sets one flag for the whole process, which watchdogFired() reads and
 * nothing resets.
 */
#include "SwitchTestSupport.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace OsaTest {

namespace {
bool g_watchdogFired = false;
}

void RecordingTracker::TrackEvent(const std::string& eventName, const std::map<std::string, std::string>& parameters)
{
    const auto found = parameters.find("RESULT");
    if (eventName == "OGL_SWITCH_RESULT" && parameters.size() == 1 && found != parameters.end())
        results.push_back(found->second);
    else
        results.push_back(eventName + "?");
    // The value is stored first, so a callback that looks at results already finds it there.
    if (onEvent)
        onEvent(results.back());
}

bool writeZip(const QString& path, const std::vector<ZipEntry>& entries)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const ZipEntry& entry : entries) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.name)))
            return false;
        if (file.write(entry.data) != entry.data.size())
            return false;
        file.close();
        // Closing a member still writes its remaining data, so an error can first show up here.
        if (file.getZipError() != 0)
            return false;
    }
    zip.close();
    // The archive's central directory is written by close(), so success is known only afterwards.
    return zip.getZipError() == 0;
}

QString sha256Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QStringList entriesOf(const QString& directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void armWatchdog(int dialogTimeoutMs, int processDeadlineMs)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(200);
    // QPointer becomes null when its widget is destroyed, so a new dialog at the same address is
    // not taken for the old one.
    auto seen = std::make_shared<QPointer<QWidget>>();
    auto since = std::make_shared<QElapsedTimer>();
    QObject::connect(timer, &QTimer::timeout, qApp, [seen, since, dialogTimeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal != seen->data()) {
            *seen = modal;
            since->start();
            return;
        }
        if (since->elapsed() < dialogTimeoutMs)
            return;
        std::fprintf(stderr, "watchdog: closing an unanswered %s\n", modal->metaObject()->className());
        g_watchdogFired = true;
        // A dialog that survives the closing gets another full timeout before the next attempt.
        since->start();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(-1);
        else
            modal->close();
    });
    timer->start();
    // The last resort when a wait does not end even after its dialog was closed.
    QTimer::singleShot(processDeadlineMs, qApp, [] {
        std::fprintf(stderr, "watchdog: the test hangs, giving up\n");
        std::_Exit(3);
    });
}

bool watchdogFired()
{
    return g_watchdogFired;
}

} // namespace OsaTest
