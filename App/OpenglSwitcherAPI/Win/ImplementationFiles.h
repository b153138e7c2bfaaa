#pragma once

#include <QString>

#include <filesystem>

namespace Zephra::App {

// The file names of the implementation files next to the executable; created at load.
const QString& activeModuleFileName();   // Names::ActiveModule, "opengl32.dll"
const QString& parkedModuleFileName();     // "opengl32software.dll"
const QString& switcherProgramFileName();  // "OpenglSwitcher.exe"

// The application directory in "/" form, the native separator, then the file name.
QString pathInApplicationDir(const QString& fileName);

// The application directory as the system names it. On Windows it is the folder Qt gives, whose
// wide form is native already; on Linux it is read as bytes from the executable's own link,
// because Qt decodes a folder name that is not valid UTF-8 into one that names nothing.
std::filesystem::path nativeApplicationDir();

// pathInApplicationDir(fileName) in that native form, separators as they are: what file tests and
// the switcher's command line take.
std::filesystem::path nativePathInApplicationDir(const QString& fileName);

// The same with every separator native, as the module lookup and the program start take it.
std::filesystem::path preferredPathInApplicationDir(const QString& fileName);

// Whether the file exists in the application directory; every call looks again.
bool existsInApplicationDir(const QString& fileName);

} // namespace Zephra::App
