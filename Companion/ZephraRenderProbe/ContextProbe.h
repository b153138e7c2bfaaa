#pragma once

#include "ProbeAnswer.h"

namespace Zephra::Ogl {

// Creates one real context with an offscreen surface in this process and reads the driver's
// strings from it; an answer with the capability None when no context could be made current.
// Call it on the GUI thread of a running QGuiApplication.
ProbeAnswer probeContext();

} // namespace Zephra::Ogl
