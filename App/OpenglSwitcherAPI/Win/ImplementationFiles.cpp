/*
 * Turns the bare names of the implementation files into paths in the application directory and
 * tests whether they are there. The paths start from the folder Qt reports, except that on Linux
 * the native form prefers the executable's link. Callers pick the form they need: a QString for
 * Qt, or a filesystem path. Only the names are stored, so the directory is asked for on every
 * call.
 */
#include "ImplementationFiles.h"

#include "platform/Names.h"
#include "platform/Platform.h"

#include <ioPath.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Zephra::App {

namespace {

// Built during static initialisation, so a static initialiser in another source file must not
// count on these names being ready.
const QString kActiveModule = QString::fromLatin1(Names::ActiveModule);
const QString kParkedModule = QString::fromLatin1(Names::ParkedModule);
const QString kSwitcherProgram = QString::fromLatin1(Names::SwitcherProgram);

} // namespace

const QString& activeModuleFileName()
{
    return kActiveModule;
}

const QString& parkedModuleFileName()
{
    return kParkedModule;
}

const QString& switcherProgramFileName()
{
    return kSwitcherProgram;
}

QString pathInApplicationDir(const QString& fileName)
{
    return QCoreApplication::applicationDirPath() + QDir::separator() + fileName;
}

std::filesystem::path nativeApplicationDir()
{
#ifdef Q_OS_WIN
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdWString());
#else
#ifdef Q_OS_LINUX
    // The kernel's link names the same folder Qt's answer is decoded from, but as its bytes.
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && executable.is_absolute())
        return executable.parent_path();
#endif
    // Linux comes here too when the link cannot be read or is not absolute.
    return std::filesystem::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString());
#endif
}

std::filesystem::path nativePathInApplicationDir(const QString& fileName)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(pathInApplicationDir(fileName).toStdWString());
#else
    // An absolute fileName would replace the directory in this join, so pass a bare name.
    return nativeApplicationDir() / QFile::encodeName(fileName).toStdString();
#endif
}

std::filesystem::path preferredPathInApplicationDir(const QString& fileName)
{
#ifdef Q_OS_WIN
    ioPath path;
    path = pathInApplicationDir(fileName).toUtf8().constData();
    // For the folder C:/App the joined text is C:/App\opengl32.dll, which becomes
    // C:\App\opengl32.dll here.
    return std::filesystem::path(path.make_preferred().wstring());
#else
    return nativePathInApplicationDir(fileName);
#endif
}

bool existsInApplicationDir(const QString& fileName)
{
#ifdef Q_OS_WIN
    return QFileInfo(pathInApplicationDir(fileName)).exists();
#else
    // With an error code a failed lookup counts as a missing file instead of throwing.
    std::error_code error;
    return std::filesystem::exists(nativePathInApplicationDir(fileName), error);
#endif
}

} // namespace Zephra::App
