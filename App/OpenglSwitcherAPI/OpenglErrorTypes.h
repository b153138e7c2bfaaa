/*
 * Gives the kinds of OpenGL problem and the remedies explicit numbers in a 32-bit type, so
 * existing entries keep their values when others are added.
 */
#pragma once

#include <cstdint>

namespace Zephra::App {

enum class OpenglErrorType : std::int32_t {
    OutdatedDriver = 0,
    UnsupportedVersion = 1,
    DamagedRenderer = 2,
    ProblemDevice = 3,
    UnknownError = 4,
};

enum class OpenglSuggestion : std::int32_t {
    UpdateDriver = 0,
    SwitchToSoftware = 1,
    ContactSupport = 2,
};

static_assert(sizeof(OpenglErrorType) == 4, "stored and passed as 32 bits");
static_assert(sizeof(OpenglSuggestion) == 4, "stored and passed as 32 bits");

} // namespace Zephra::App
