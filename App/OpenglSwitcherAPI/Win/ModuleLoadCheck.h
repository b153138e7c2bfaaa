#pragma once

#include <QString>

namespace Zephra::App {

// Why the module at modulePath would not serve the host as its "opengl32.dll"; empty when it
// would. On Windows the host's loader takes that file before main at every start, so a module that
// cannot load there, or gives no OpenGL 3 context, would stop every later start: it is tried first
// in a process of this user, from a private folder where a copy of the probe program takes a copy
// of the module as its "opengl32.dll" the way the host's executable will. Elsewhere nothing loads
// the file when a process starts, and the answer is always empty.
QString moduleLoadFailure(const QString& modulePath);

} // namespace Zephra::App
