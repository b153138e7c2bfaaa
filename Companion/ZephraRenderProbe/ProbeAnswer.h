#pragma once

#include "OglCapability.h"

#include <QByteArray>

#include <string>

namespace Zephra::Ogl {

// What one real context told about the OpenGL implementation; the probe program sends it to the
// host as one JSON line.
struct ProbeAnswer
{
    OglCapability capability = None;
    std::string version;   // GL_VERSION as the driver gives it
    std::string vendor;    // GL_VENDOR
    std::string renderer;  // GL_RENDERER
    std::string library;   // Windows: the file the loader took as "opengl32.dll"; empty elsewhere

    QByteArray toJson() const;
    // False when the text is not an answer of the probe program.
    static bool fromJson(const QByteArray& text, ProbeAnswer& answer);
};

} // namespace Zephra::Ogl
