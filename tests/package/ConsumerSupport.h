// What the package's suites share: running a program while this thread's event loop serves HTTP,
// and reading what the README host's harness wrote.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

namespace OsaPackageTest {

struct ProcessResult {
    int exitCode = -1;
    QString output;
};

// Runs a program to its end. The event loop turns meanwhile, so that a LocalHttpServer of this
// thread answers the program's requests.
// With outputFile, the program writes into that file instead of a pipe: a program that restarts
// itself hands its output to the new process, which would otherwise die of SIGPIPE at its first line
// once this function has closed the pipe (Qt 6 writes a warning before any of the host's lines).
inline ProcessResult run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& workingDirectory = QString(), const QString& outputFile = QString())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!outputFile.isEmpty())
        process.setStandardOutputFile(outputFile, QIODevice::Append);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    ProcessResult result;
    QEventLoop loop;
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(240000);
    process.start(program, arguments);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("timed out: ");
    } else if (process.error() == QProcess::FailedToStart) {
        result.output = QStringLiteral("could not start %1").arg(program);
        return result;
    }
    if (outputFile.isEmpty()) {
        result.output += QString::fromLocal8Bit(process.readAll());
    } else {
        QFile output(outputFile);
        if (output.open(QIODevice::ReadOnly))
            result.output += QString::fromLocal8Bit(output.readAll());
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

inline bool writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// The harness's lines of each run, in the order the runs began; a host that restarted itself is
// the second run. Empty until every run has ended or the time is up.
inline QList<QStringList> harnessRuns(const QString& logPath, int runs)
{
    QElapsedTimer waited;
    waited.start();
    QMap<QString, QStringList> byProcess;
    QStringList order;
    for (;;) {
        byProcess.clear();
        order.clear();
        QFile log(logPath);
        if (log.open(QIODevice::ReadOnly)) {
            const QRegularExpression line(QStringLiteral("^\\[harness (\\d+)\\] (.*)$"));
            for (const QString& text : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch match = line.match(text);
                if (!match.hasMatch())
                    continue;
                if (!byProcess.contains(match.captured(1)))
                    order << match.captured(1);
                byProcess[match.captured(1)] << match.captured(2);
            }
        }
        int ended = 0;
        for (const QStringList& lines : byProcess)
            ended += lines.contains(QStringLiteral("ended")) ? 1 : 0;
        if (ended >= runs || waited.elapsed() > 90000)
            break;
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QList<QStringList> result;
    for (const QString& process : order)
        result << byProcess.value(process);
    return result;
}

// Copies the files of folder, and of its subfolder "translations", into a new folder target.
inline bool copyApplicationFolder(const QString& folder, const QString& target)
{
    for (const QString& sub : {QString(), QStringLiteral("translations")}) {
        const QDir from(QDir(folder).filePath(sub));
        const QDir to(QDir(target).filePath(sub));
        if (!from.exists())
            continue;
        if (!QDir().mkpath(to.path()))
            return false;
        for (const QString& file : from.entryList(QDir::Files)) {
            if (!QFile::copy(from.filePath(file), to.filePath(file)))
                return false;
            QFile::setPermissions(to.filePath(file), QFileInfo(from.filePath(file)).permissions());
        }
    }
    return true;
}

// The fenced block that follows the line "<!-- marker -->" in a Markdown file, exactly as it stands
// there; empty when the file has none.
inline QString markedBlock(const QString& path, const QString& marker)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpression block(QStringLiteral("<!-- %1 -->\\n```[a-z]*\\n(.*?)```\\n")
                                       .arg(QRegularExpression::escape(marker)),
                                   QRegularExpression::DotMatchesEverythingOption);
    return block.match(text).captured(1);
}

} // namespace OsaPackageTest
