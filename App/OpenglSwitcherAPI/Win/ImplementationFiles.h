#pragma once

#include <QString>

namespace Zephra::App {

// The file names of the implementation files next to the executable; created at load.
const QString& softwareModuleFileName();   // "opengl32.dll"
const QString& parkedModuleFileName();     // "opengl32software.dll"
const QString& switcherProgramFileName();  // "OpenglSwitcher.exe"

// The application directory in "/" form, the native separator, then the file name.
QString pathInApplicationDir(const QString& fileName);

} // namespace Zephra::App
