#pragma once

#include <cstdint>

namespace Zephra::Ogl {

// The OpenGL level a context was obtained with; 3 or more is what the applications need.
enum OglCapability : std::int32_t {
    None = 0,  // no context could be created
    Gl1 = 1,
    Gl2 = 2,
    Gl3 = 3,
    Gl4 = 4,   // 4.x and anything newer
};

} // namespace Zephra::Ogl
