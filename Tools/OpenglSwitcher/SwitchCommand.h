#pragma once

#include "SwitcherFiles.h"

#include <string>
#include <vector>

namespace OpenglSwitcher {

// "[--downloaded_module <path>] --switch [--bad_dll <path>]", each option at most once, in any order.
struct SwitchCommand
{
    bool switchGiven = false;
    bool hasModule = false;
    NativeString module;
    bool hasBadDll = false;
    NativeString badDll;
};

// Takes the arguments after the program name; false with a reason for anything else.
bool parseSwitchCommand(const std::vector<NativeString>& arguments, SwitchCommand& command, std::string& error);

} // namespace OpenglSwitcher
