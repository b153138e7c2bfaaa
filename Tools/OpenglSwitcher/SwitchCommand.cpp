/*
 * Turns the argument list into a SwitchCommand in one pass from left to right and stops at the
 * first argument it cannot take, with the reason in error. The command is reset at the start, but
 * a false return can leave it partly filled, so it is to be used only after true.
 */
#include "SwitchCommand.h"

namespace OpenglSwitcher {

bool parseSwitchCommand(const std::vector<NativeString>& arguments, SwitchCommand& command, std::string& error)
{
    command = SwitchCommand();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const NativeString& option = arguments[i];
        const bool isModule = option == OSW_TEXT("--downloaded_module");
        const bool isBadDll = option == OSW_TEXT("--bad_dll");
        if (option == OSW_TEXT("--switch")) {
            if (command.switchGiven) {
                error = "--switch given twice";
                return false;
            }
            command.switchGiven = true;
        } else if (isModule || isBadDll) {
            bool& given = isModule ? command.hasModule : command.hasBadDll;
            if (given) {
                error = toUtf8(option) + " given twice";
                return false;
            }
            // The next argument is taken as the path whatever it looks like: "--bad_dll --switch"
            // stores "--switch" as the path and then ends with "--switch missing".
            if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
                error = toUtf8(option) + " needs a path";
                return false;
            }
            given = true;
            (isModule ? command.module : command.badDll) = arguments[++i];
        } else {
            error = "unknown argument: " + toUtf8(option);
            return false;
        }
    }
    if (!command.switchGiven) {
        error = "--switch missing";
        return false;
    }
    return true;
}

} // namespace OpenglSwitcher
