#include "OpenglSwitcherAPI.h"

#include "ImplementationFiles.h"
#include "Platform.h"

#include <ioPath.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <boost/optional.hpp>

namespace Zephra::App {

namespace {

const QString kSoftwareModule = QStringLiteral("opengl32.dll");
const QString kParkedModule = QStringLiteral("opengl32software.dll");
const QString kSwitcherProgram = QStringLiteral("OpenglSwitcher.exe");

OpenglImplementation g_requestedImplementation = OpenglImplementation::None;
boost::optional<OpenglImplementation> g_currentImplementation;

} // namespace

const QString& softwareModuleFileName()
{
    return kSoftwareModule;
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

OpenglImplementation OpenglSwitchHelper::currentImplementation()
{
    if (g_currentImplementation)
        return *g_currentImplementation;

    ioPath module;
    module = pathInApplicationDir(kSoftwareModule).toUtf8().constData();
    // The loader compares full native paths, so the mixed separators are made native first.
    const bool loaded = Platform::isModuleLoaded(module.make_preferred().wstring());
    g_currentImplementation = loaded ? OpenglImplementation::Software : OpenglImplementation::System;
    return *g_currentImplementation;
}

void OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation implementation)
{
    g_requestedImplementation = implementation;
}

OpenglImplementation OpenglSwitchHelper::requestedImplementation()
{
    return g_requestedImplementation;
}

bool OpenglSwitchHelper::softwareImplementationExist()
{
    return QFileInfo(pathInApplicationDir(kSoftwareModule)).exists();
}

bool OpenglSwitchHelper::downloadedSoftwareImplementationExist()
{
    return QFileInfo(pathInApplicationDir(kParkedModule)).exists();
}

} // namespace Zephra::App
