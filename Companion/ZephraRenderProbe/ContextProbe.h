#pragma once

#include "ProbeAnswer.h"

namespace Zephra::Ogl {

// On Windows, makes Qt take opengl32.dll where Windows' loader takes a program's imports from: the
// executable's folder first, then the system folder. Qt 6 (and a Qt 5 built with -opengl dynamic)
// otherwise loads it from the system folder alone, past the module a switch lays beside the
// executable. It acts through QT_OPENGL_DLL, which Qt reads at its first OpenGL context and which
// child processes inherit; a value already set is kept. Does nothing elsewhere.
void useOpenglBesideTheExecutable();

// Creates one real context with an offscreen surface in this process and reads the driver's
// strings from it; an answer with the capability None when no context could be made current.
// Call it on the GUI thread of a running QGuiApplication. It calls useOpenglBesideTheExecutable().
ProbeAnswer probeContext();

} // namespace Zephra::Ogl
