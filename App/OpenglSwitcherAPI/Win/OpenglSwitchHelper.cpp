/*
 * Holds the process-wide state of a switch: which implementation runs now and which one is
 * requested. The current one is worked out from the loaded modules, while the two file tests look
 * only at the disk, so a module file can exist while System is current.
 */
#include "OpenglSwitcherAPI.h"

#include "ImplementationFiles.h"
#include "platform/Platform.h"

#include <boost/optional.hpp>

namespace Zephra::App {

namespace {

OpenglImplementation g_requestedImplementation = OpenglImplementation::None;
boost::optional<OpenglImplementation> g_currentImplementation;

} // namespace

OpenglImplementation OpenglSwitchHelper::currentImplementation()
{
    // The first answer is kept for the life of the process, so files moved or added later do not
    // change it.
    if (g_currentImplementation)
        return *g_currentImplementation;

    // The loader compares full native paths, so the mixed separators are made native first.
    const bool loaded = Platform::isModuleLoaded(preferredPathInApplicationDir(activeModuleFileName()).native());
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
    return existsInApplicationDir(activeModuleFileName());
}

bool OpenglSwitchHelper::downloadedSoftwareImplementationExist()
{
    return existsInApplicationDir(parkedModuleFileName());
}

} // namespace Zephra::App
