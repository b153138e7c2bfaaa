#pragma once

namespace Zephra::App {

// The source unit that the switcher's log records name.
inline constexpr char kSwitchLogSource[] = "App/OpenglSwitcherAPI/Win/OpenglSwitchHelper";

} // namespace Zephra::App
