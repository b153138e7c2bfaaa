/*
 * Starts a host program from a private copy and turns the JSON lines it prints into results a test
 * can query. The constructor builds the folder tree and the environment, and the setters then
 * change that environment or put files beside the host. Both are read when a run starts, so setup
 * has to come before the run it is meant for, and it stays in force for later runs of the same
 * runner. A run passes through preparation, an event loop bounded by a deadline, and a final
 * collection step that classifies the ending and parses the output. The folders outlive a single
 * run, so a later run sees what an earlier one left.
 */
#include "ScenarioRunner.h"

#include <cstdio>

#include <TestEnvironment.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include <memory>

namespace OsaTest {

// Matches keep the order in which the host printed them. A line without a "type" reads as an empty
// string, so it matches no named type.
QList<QJsonObject> ScenarioResult::ofType(const QString& type) const
{
    QList<QJsonObject> result;
    for (const QJsonObject& line : lines) {
        if (line.value(QStringLiteral("type")).toString() == type)
            result.append(line);
    }
    return result;
}

// With no match this gives an empty object, whose missing values convert to an empty string or
// object. That is why the accessors below can chain lookups without checking.
QJsonObject ScenarioResult::first(const QString& type) const
{
    const QList<QJsonObject> found = ofType(type);
    return found.isEmpty() ? QJsonObject() : found.first();
}

QString ScenarioResult::status() const
{
    return first(QStringLiteral("status")).value(QStringLiteral("name")).toString();
}

QString ScenarioResult::requested() const
{
    return first(QStringLiteral("requested")).value(QStringLiteral("name")).toString();
}

QJsonObject ScenarioResult::settings() const
{
    return first(QStringLiteral("settings")).value(QStringLiteral("values")).toObject();
}

// Standard output is given whole, but standard error only by its last 8000 bytes, where the end of
// a failing run shows.
QString ScenarioResult::transcript() const
{
    QString text = QStringLiteral("exit code %1%2\n--- stdout\n").arg(exitCode).arg(timedOut ? QStringLiteral(" (timed out)") : QString());
    text += QString::fromUtf8(standardOutput);
    text += QStringLiteral("--- stderr\n") + QString::fromUtf8(standardError.right(8000));
    return text;
}

// If the temporary folder could not be made, this returns early with m_valid still false and the
// inherited environment unchanged, so check isValid() before running anything.
ScenarioRunner::ScenarioRunner()
    : m_env(QProcessEnvironment::systemEnvironment())
{
    if (!m_root.isValid())
        return;
    QDir root(m_root.path());
    for (const char* sub : {"app", "work", "home", "home/data", "home/config", "home/cache", "home/runtime"})
        root.mkpath(QString::fromLatin1(sub));
    // XDG_RUNTIME_DIR has to be accessible to its owner alone (mode 0700), and Qt complains about
    // wider permissions.
    QFile::setPermissions(homeDir() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Validity rests on this copy alone. The host runs from the copy, so files added to the
    // application folder lie beside its executable.
    m_valid = QFile::copy(QStringLiteral(OSA_SCENARIO_HOST_PATH), hostPath());
#ifdef _WIN32
    // These folders lie outside m_root, so without this removal the data of an earlier runner
    // would still be there.
    const QString organization = userDataRoot() + QLatin1Char('/') + QString::fromLatin1(OrganizationName);
    QFile::remove(organization);  // a case may have left a file in the folder's place
    QDir(organization).removeRecursively();
#endif

    m_env.insert(QStringLiteral("HOME"), homeDir());
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), homeDir() + QStringLiteral("/data"));
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), homeDir() + QStringLiteral("/config"));
    m_env.insert(QStringLiteral("XDG_CACHE_HOME"), homeDir() + QStringLiteral("/cache"));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), homeDir() + QStringLiteral("/runtime"));
    // Port 9 on the loopback is closed: nothing ever leaves the machine unless a test asks for it.
    m_env.insert(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_SERVER"), QStringLiteral("http://127.0.0.1:9"));
    // Inherited proxy settings could send requests for the loopback server elsewhere, and an
    // inherited Wayland display would offer the host the developer's real desktop.
    for (const char* name : {"WAYLAND_DISPLAY", "XAUTHORITY", "http_proxy", "https_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY", "LANGUAGE"})
        m_env.remove(QString::fromLatin1(name));
#ifdef _WIN32
    // The host runs on Windows' own platform; under Wine the display it draws on stays set.
    m_env.remove(QStringLiteral("QT_QPA_PLATFORM"));
#else
    // Runs have no X display until useDisplay() sets one and replaces the offscreen platform.
    m_env.remove(QStringLiteral("DISPLAY"));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#endif
    // LC_ALL overrides LANG and the other LC_ variables, so messages and number formats do not
    // depend on the machine's locale.
    m_env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    addBuildRuntime(m_env);
}

QString ScenarioRunner::appDir() const
{
    return m_root.path() + QStringLiteral("/app");
}

QString ScenarioRunner::workDir() const
{
    return m_root.path() + QStringLiteral("/work");
}

QString ScenarioRunner::homeDir() const
{
    return m_root.path() + QStringLiteral("/home");
}

QString ScenarioRunner::settingsPath() const
{
    return m_root.path() + QStringLiteral("/settings.ini");
}

// Must agree with the XDG_DATA_HOME set in the constructor; otherwise tests would look for the
// host's data in the wrong folder.
QString ScenarioRunner::userDataRoot() const
{
#ifdef _WIN32
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    return homeDir() + QStringLiteral("/data");
#endif
}

// Outside Windows this gives <root>/home/data/ZephraTest/ScenarioHost. The host must set the same
// two names, as the path is built here and not asked of it.
QString ScenarioRunner::dataLocation() const
{
    return userDataRoot() + QLatin1Char('/') + QString::fromLatin1(OrganizationName) + QLatin1Char('/')
           + QString::fromLatin1(ApplicationName);
}

QString ScenarioRunner::cacheLocation() const
{
#ifdef _WIN32
    return dataLocation() + QStringLiteral("/cache");
#else
    return homeDir() + QStringLiteral("/cache/") + QString::fromLatin1(OrganizationName) + QLatin1Char('/')
           + QString::fromLatin1(ApplicationName);
#endif
}

QString ScenarioRunner::hostPath() const
{
    return appDir() + QLatin1Char('/') + QFileInfo(QStringLiteral(OSA_SCENARIO_HOST_PATH)).fileName();
}

// Replaces an existing file and does not create missing folders. Empty content succeeds, since 0
// bytes written equals a size of 0, and leaves an empty file.
static bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool ScenarioRunner::addAppFile(const QString& name, const QByteArray& content)
{
#ifdef _WIN32
    // The Windows loader takes an "opengl32.dll" beside the executable before main runs, so only a
    // loadable one lets the host start at all.
    if (name.compare(QStringLiteral("opengl32.dll"), Qt::CaseInsensitive) == 0)
        return addLoadableAppFile(name);
#endif
    return writeFile(appDir() + QLatin1Char('/') + name, content);
}

bool ScenarioRunner::addLoadableAppFile(const QString& name)
{
    const QString target = appDir() + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so an earlier file of that name has to go first. Removing
    // a file that is not there fails harmlessly, and only the copy decides the result.
    QFile::remove(target);
    return QFile::copy(QStringLiteral(OSA_STANDIN_MODULE_PATH), target);
}

bool ScenarioRunner::addWorkFile(const QString& name, const QByteArray& content)
{
    return writeFile(workDir() + QLatin1Char('/') + name, content);
}

bool ScenarioRunner::addProbeProgram()
{
    const QString target = appDir() + QStringLiteral("/OpenglProbe.exe");
    QFile::remove(target);
    return QFile::copy(QStringLiteral(OSA_PROBE_PROGRAM_PATH), target);
}

// The preloaded library looks for ",<program>," in the list, so spares must be bare executable
// names without commas: "A" and "B" are passed as "A,B". It also leaves the calls alone when
// LIBGL_ALWAYS_SOFTWARE is "1", so a run with that set shows no fault.
void ScenarioRunner::useFaultyGl(const QString& fault, const QStringList& spares)
{
    setEnv(QStringLiteral("LD_PRELOAD"), QStringLiteral(OSA_FAULTY_GL_PATH));
    setEnv(QStringLiteral("OSA_FAULTY_GL"), fault);
    setEnv(QStringLiteral("OSA_FAULTY_GL_SPARES"), spares.join(QLatin1Char(',')));
    // A sanitizer build wants its runtime first among the loaded objects; the preload comes first.
    const QString asan = m_env.value(QStringLiteral("ASAN_OPTIONS"));
    // Options are joined with a colon, so those set by the caller or by the other methods here are
    // kept.
    setEnv(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? QStringLiteral("verify_asan_link_order=0")
                                                          : asan + QStringLiteral(":verify_asan_link_order=0"));
}

QString ScenarioRunner::probeMarkerPath() const
{
    return dataLocation() + QStringLiteral("/OpenglProbe.marker");
}

void ScenarioRunner::presetSetting(const QString& key, const QVariant& value)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(key, value);
    // Writes the file out now, so that it is complete before a host process opens it.
    settings.sync();
}

void ScenarioRunner::setEnv(const QString& name, const QString& value)
{
    m_env.insert(name, value);
}

void ScenarioRunner::unsetEnv(const QString& name)
{
    m_env.remove(name);
}

void ScenarioRunner::setDownloadServer(const QString& baseUrl)
{
    setEnv(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_SERVER"), baseUrl);
}

void ScenarioRunner::useDisplay(const QString& display)
{
    setEnv(QStringLiteral("DISPLAY"), display);
    // Under Wine, Windows' own platform draws on that display; there is no platform to pick.
#ifndef _WIN32
    // The platform a desktop host runs on; Qt's offscreen platform lets a GLX error end the process.
    setEnv(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Mesa's driver is unloaded before the leak check runs, so its leaks cannot be told apart by
    // name; sanitizer builds keep checking memory errors in these runs, not leaks.
    const QString asan = m_env.value(QStringLiteral("ASAN_OPTIONS"));
    setEnv(QStringLiteral("ASAN_OPTIONS"),
           asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));
#endif
}

// The two builds take different routes: the sanitizer limit travels in ASAN_OPTIONS, the plain one
// as a command line option added by argumentsFor(). For example, 2048 after "detect_leaks=0" gives
// "detect_leaks=0:hard_rss_limit_mb=2048", or else "--address-space-mb 2048".
void ScenarioRunner::limitMemory(int megabytes)
{
#if defined(__SANITIZE_ADDRESS__)
    const QString asan = m_env.value(QStringLiteral("ASAN_OPTIONS"));
    const QString limit = QStringLiteral("hard_rss_limit_mb=%1").arg(megabytes);
    setEnv(QStringLiteral("ASAN_OPTIONS"), asan.isEmpty() ? limit : asan + QLatin1Char(':') + limit);
#else
    m_addressSpaceMb = megabytes;
#endif
}

ScenarioResult ScenarioRunner::run(const QStringList& args, int timeoutMs) const
{
    return runUntil(args, {}, timeoutMs);
}

// Additions go at the end because the mode must stay the first argument. A caller's own
// "--settings" wins, and presetSetting() then has no effect on that run, unless both name the same
// file. An address space of 0 means no cap.
QStringList ScenarioRunner::argumentsFor(const QStringList& args) const
{
    QStringList arguments = args;
    if (!arguments.contains(QStringLiteral("--settings")))
        arguments << QStringLiteral("--settings") << settingsPath();
    if (m_addressSpaceMb > 0)
        arguments << QStringLiteral("--address-space-mb") << QString::number(m_addressSpaceMb);
    return arguments;
}

void ScenarioRunner::prepare(QProcess& process, const QStringList& args) const
{
    process.setProgram(hostPath());
    process.setArguments(argumentsFor(args));
    process.setWorkingDirectory(workDir());
    process.setProcessEnvironment(m_env);
}

// Results come back in the order of the argument lists. The deadline is shared: when it expires,
// timedOut is set on each result, including those of hosts that had already ended.
std::vector<ScenarioResult> ScenarioRunner::runTogether(const std::vector<QStringList>& runs, int timeoutMs) const
{
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<ScenarioResult> results(runs.size());
    // Declared after the processes, so it is destroyed before them. The connections made with it
    // as context end there, and no process can call a lambda whose captured locals are gone.
    QEventLoop loop;
    int running = 0;
    for (const QStringList& args : runs) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        prepare(process, args);
        QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, [&] {
            if (--running == 0)
                loop.quit();
        });
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        for (const auto& process : processes)
            process->kill();
        loop.quit();
    });
    for (const auto& process : processes) {
        process->start();
        // Only hosts that started are counted. One that failed to start emits no finished signal,
        // and counting it would hold the loop until the deadline.
        if (process->waitForStarted(10000))
            ++running;
    }
    deadline.start(timeoutMs);
    if (running > 0)
        loop.exec();
    for (std::size_t i = 0; i < processes.size(); ++i) {
        // kill() does not wait, and the deadline handler leaves the loop at once, so the process
        // may still be ending here. Waiting lets its exit status and last output arrive before
        // they are collected.
        if (processes[i]->state() != QProcess::NotRunning)
            processes[i]->waitForFinished(5000);
        results[i].timedOut = timedOut;
        collect(*processes[i], results[i]);
    }
    return results;
}

ScenarioResult ScenarioRunner::runUntil(const QStringList& args, const std::function<bool()>& endNow, int timeoutMs) const
{
    ScenarioResult result = runOnce(args, endNow, timeoutMs);
#ifdef _WIN32
    // Under Wine, with many processes starting side by side, a process now and then dies before its
    // first instruction of its own, with no output at all: such a run is tried once more. A host
    // that cannot start for a reason of its own fails the second time too.
    if (!result.finished && !result.timedOut && !result.endedByTest && result.standardOutput.isEmpty()
        && result.standardError.isEmpty()) {
        std::fprintf(stderr, "scenario host ended with no output at all (exit code %d): run again\n", result.rawExitCode);
        result = runOnce(args, endNow, timeoutMs);
    }
#endif
    return result;
}

// The loop ends through the finished signal or a failed start. The deadline and the end condition
// only kill the process and let the resulting finished signal end the loop.
ScenarioResult ScenarioRunner::runOnce(const QStringList& args, const std::function<bool()>& endNow, int timeoutMs) const
{
    ScenarioResult result;
    QProcess process;
    prepare(process, args);

    // An event loop, not waitForFinished: a test's own HTTP server must keep answering meanwhile.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        process.kill();
    });
    QTimer poll;
    if (endNow) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            // The condition is not asked before the process is running, and polling stops once it
            // is true, so the host is killed for it only once.
            if (process.state() == QProcess::Running && endNow()) {
                poll.stop();
                result.endedByTest = true;
                process.kill();
            }
        });
        poll.start(50);
    }
    process.start();
    deadline.start(timeoutMs);
    // A start can fail inside start() itself. The quit() from the error handler then comes before
    // exec() and is lost, and as no finished signal would follow, the loop would never return.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(5000);
    collect(process, result);
    return result;
}

// The callers must set timedOut and endedByTest first, because both tell a kill by the runner
// apart from a crash of the host.
void ScenarioRunner::collect(QProcess& process, ScenarioResult& result)
{
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    // A process that never started still reports NormalExit, hence the extra check of error().
    // Such a run is neither finished nor crashed, and its exitCode is -1.
    result.finished = !result.timedOut && !result.endedByTest && process.exitStatus() == QProcess::NormalExit
                      && process.error() != QProcess::FailedToStart;
    result.crashed = !result.timedOut && !result.endedByTest && process.exitStatus() == QProcess::CrashExit;
    result.exitCode = result.finished ? process.exitCode() : -1;
    result.rawExitCode = process.exitCode();
    for (const QByteArray& line : result.standardOutput.split('\n')) {
        if (!line.startsWith('{'))
            continue;
        // Output that is not a complete JSON object is left out of lines, such as a last line cut
        // short by a kill, but it remains in standardOutput and so in the transcript.
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (document.isObject())
            result.lines.append(document.object());
    }
}

} // namespace OsaTest
