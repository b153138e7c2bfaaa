#include "ModuleLoadCheck.h"

#ifdef Q_OS_WIN

#include "ImplementationFiles.h"
#include "platform/Names.h"

#include <ChildProbe.h>
#include <DownloadFolder.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace Zephra::App {

namespace {

// The user already waits for the switch; a software module's first context can take seconds on a
// slow machine, and refusing a good module for that would leave the user with no remedy at all.
constexpr unsigned long kLeastTrialLimitMs = 30000;

// A loader that has just let go of a process's files may still hold them for a moment.
void removeFolder(const QString& folder)
{
    for (int attempt = 0; attempt < 50 && QDir(folder).exists(); ++attempt) {
        if (QDir(folder).removeRecursively())
            return;
        QThread::msleep(20);
    }
}

QString answerFailure(const Ogl::ChildProbe::Result& run, const QString& copy)
{
    const QString head = QStringLiteral("it does not load on this machine: ");
    if (!run.answered)
        return head + QString::fromStdString(run.failure);
    // A loader that cannot take the file beside the executable (a 32-bit DLL, for one) may go on
    // to the system's library, whose context would then say nothing of the module.
    const QString library = QString::fromStdString(run.answer.library);
    if (QFileInfo(library).canonicalFilePath().compare(QFileInfo(copy).canonicalFilePath(), Qt::CaseInsensitive) != 0
        || library.isEmpty())
        return head + QStringLiteral("the loader took %1 instead")
                          .arg(library.isEmpty() ? QStringLiteral("no \"opengl32.dll\"") : library);
    if (run.answer.version.empty())
        return head + QStringLiteral("it makes no OpenGL context");
    if (run.answer.capability < Ogl::Gl3)
        return head + QStringLiteral("it gives OpenGL %1 (renderer \"%2\"), below 3")
                          .arg(QString::fromStdString(run.answer.version), QString::fromStdString(run.answer.renderer));
    return QString();
}

Ogl::ChildProbe::Result runTrial(const QString& program)
{
    const Ogl::ChildProbe probe =
        Ogl::ChildProbe::copiedAway(program, std::max(Ogl::ChildProbe::configuredTimeLimitMs(), kLeastTrialLimitMs));
    Ogl::ChildProbe::Result run = probe.run();
    // A display server or a driver may end one start now and then; refusing the module for that
    // would cost the user the remedy. A module that cannot load ends the same way again, and one
    // that hangs has had its time.
    if (run.started && !run.answered && !run.hung)
        run = probe.run();
    return run;
}

QString untried(const QString& why)
{
    return QStringLiteral("it cannot be tried on this machine: ") + why;
}

} // namespace

QString moduleLoadFailure(const QString& modulePath)
{
    // In this process's own folder: two instances of one user trying modules at once must not
    // share one, and a later run clears what a killed one left there.
    const QString privateFolder = Util::PrivateTransferFolder();
    if (privateFolder.isEmpty())
        return untried(QStringLiteral("there is no private folder to try it in"));
    const QString folder = privateFolder + QStringLiteral("/module-check");
    removeFolder(folder);
    if (!QDir().mkpath(folder))
        return untried(QStringLiteral("the folder %1 cannot be made").arg(folder));

    const QString program = folder + QLatin1Char('/') + QLatin1String(Names::ProbeProgram);
    const QString copy = folder + QStringLiteral("/opengl32.dll");
    QString failure;
    if (!QFile::copy(pathInApplicationDir(QLatin1String(Names::ProbeProgram)), program))
        failure = untried(QStringLiteral("the probe program %1 cannot be copied from the application directory")
                              .arg(QLatin1String(Names::ProbeProgram)));
    else if (!QFile::copy(modulePath, copy))
        failure = untried(QStringLiteral("it cannot be copied to %1").arg(folder));
    else
        failure = answerFailure(runTrial(program), copy);
    removeFolder(folder);
    return failure;
}

} // namespace Zephra::App

#else

namespace Zephra::App {

QString moduleLoadFailure(const QString&)
{
    return QString();
}

} // namespace Zephra::App

#endif
