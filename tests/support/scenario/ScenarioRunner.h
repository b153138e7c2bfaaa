#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>
#include <vector>

class QProcess;

namespace OsaTest {

// What one run of the scenario host printed, parsed from its JSON lines.
struct ScenarioResult
{
    bool finished = false;  // false: it did not start, crashed or was killed at the timeout
    bool timedOut = false;
    bool endedByTest = false;  // killed because the run's end condition came true
    bool crashed = false;      // ended by a signal it did not get from the runner
    int exitCode = -1;
    int rawExitCode = 0;       // what the process gave, also when it did not finish
    QList<QJsonObject> lines;
    QByteArray standardOutput;
    QByteArray standardError;

    QList<QJsonObject> ofType(const QString& type) const;
    QJsonObject first(const QString& type) const;  // empty when there is none

    QString status() const;     // name of the returned OpenglStatus, empty when none was printed
    QString requested() const;  // name of the requested implementation after the run
    QJsonObject settings() const;
    QList<QJsonObject> dialogs() const { return ofType(QStringLiteral("dialog")); }
    QList<QJsonObject> logs() const { return ofType(QStringLiteral("log")); }
    QList<QJsonObject> errors() const { return ofType(QStringLiteral("error")); }

    // Everything the host wrote, for failure messages.
    QString transcript() const;
};

// A fresh application directory with a copy of the scenario host, a private home and a working
// directory. Runs of one runner share them, so a second run is the application's next start.
// Windows takes the user's folders from the profile, not from the environment: there the runner
// empties the host's data and cache folders instead, so runs that use them must not overlap.
class ScenarioRunner
{
public:
    // The host's organisation and application names; they decide its data location.
    static constexpr const char* OrganizationName = "ZephraTest";
    static constexpr const char* ApplicationName = "ScenarioHost";

    ScenarioRunner();

    bool isValid() const { return m_valid; }
    QString rootDir() const { return m_root.path(); }
    QString appDir() const;
    QString workDir() const;
    QString homeDir() const;
    QString settingsPath() const;
    QString dataLocation() const;  // QStandardPaths::AppLocalDataLocation of the host
    QString userDataRoot() const;  // the folder that holds the host's organisation folder
    QString cacheLocation() const; // QStandardPaths::CacheLocation of the host
    QString hostPath() const;

    // Files next to the executable ("opengl32.dll", ...) or in the working directory.
    bool addAppFile(const QString& name, const QByteArray& content = {});
    bool addWorkFile(const QString& name, const QByteArray& content);
    // A real loadable module under the given name, for "--load-module".
    bool addLoadableAppFile(const QString& name);
    // The probe program next to the executable, where a host ships it.
    bool addProbeProgram();
    // Context creation crashes ("crash") or hangs ("hang") inside the GLX call, except in the
    // programs named in spares, which get the real one.
    void useFaultyGl(const QString& fault, const QStringList& spares = {});
    // The marker the capability probe leaves in the data location while it creates its context.
    QString probeMarkerPath() const;

    void presetSetting(const QString& key, const QVariant& value);

    void setEnv(const QString& name, const QString& value);
    void unsetEnv(const QString& name);
    // The server the library downloads from; without it a closed local port is used.
    void setDownloadServer(const QString& baseUrl);
    // An X display (and the xcb platform) for runs that need a real OpenGL context.
    void useDisplay(const QString& display);
    // Caps the host's memory, so that a run that would take far too much fails at once instead of
    // swapping: its address space (RLIMIT_AS) in a plain build, AddressSanitizer's own RSS limit in
    // a sanitizer build, whose shadow memory needs more address space than any sensible cap.
    void limitMemory(int megabytes);

    // Runs "ScenarioHost <args>" with "--settings" added; args start with the mode ("check", ...).
    ScenarioResult run(const QStringList& args, int timeoutMs = 60000) const;
    // The same, but the runner kills the host once endNow() (asked every 50 ms) is true: a test
    // ends a start that hangs, as a user would.
    ScenarioResult runUntil(const QStringList& args, const std::function<bool()>& endNow, int timeoutMs = 60000) const;
    // Starts one host per argument list at once, as instances of one user started together, and
    // waits for all of them.
    std::vector<ScenarioResult> runTogether(const std::vector<QStringList>& runs, int timeoutMs = 60000) const;

private:
    ScenarioResult runOnce(const QStringList& args, const std::function<bool()>& endNow, int timeoutMs) const;
    QStringList argumentsFor(const QStringList& args) const;
    void prepare(QProcess& process, const QStringList& args) const;
    static void collect(QProcess& process, ScenarioResult& result);

    QTemporaryDir m_root;
    QProcessEnvironment m_env;
    int m_addressSpaceMb = 0;
    bool m_valid = false;
};

} // namespace OsaTest
