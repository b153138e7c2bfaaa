/*
 * Feeds arbitrary bytes to parseSwitchCommand as an argument list and checks its verdict. The
 * input is cut into arguments at NUL bytes and parsed; a refusal must carry an error text, while
 * an accepted command must agree with itself, account for the number of arguments given, and come
 * out the same after being written back as arguments and parsed again. No state is kept between
 * runs, so an input replays the same way by itself.
 */
#include "FuzzCheck.h"
#include "SwitchCommand.h"

#include <cstdint>
#include <string>
#include <vector>

using OpenglSwitcher::NativeString;
using OpenglSwitcher::SwitchCommand;

namespace {

// Arguments are separated by NUL bytes, the one byte no argument can hold.
std::vector<NativeString> splitArguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<NativeString> arguments;
    // Empty input means no arguments at all; without this return the push after the loop would
    // produce one empty argument.
    if (size == 0)
        return arguments;
    std::string current;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(OpenglSwitcher::fromUtf8(current));
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    // The tail after the last NUL is kept even when it is empty, so the two bytes 'a', 0 give two
    // arguments, "a" and "".
    arguments.push_back(OpenglSwitcher::fromUtf8(current));
    return arguments;
}

std::vector<NativeString> commandLineOf(const SwitchCommand& command)
{
    std::vector<NativeString> arguments;
    if (command.hasModule) {
        arguments.push_back(OSW_TEXT("--downloaded_module"));
        arguments.push_back(command.module);
    }
    arguments.push_back(OSW_TEXT("--switch"));
    if (command.hasBadDll) {
        arguments.push_back(OSW_TEXT("--bad_dll"));
        arguments.push_back(command.badDll);
    }
    return arguments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<NativeString> arguments = splitArguments(data, size);
    SwitchCommand command;
    std::string error;
    const bool accepted = OpenglSwitcher::parseSwitchCommand(arguments, command, error);
    if (!accepted) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }

    FUZZ_CHECK(error.empty());
    FUZZ_CHECK(command.switchGiven);
    // Holds only when exactly one side is true, so an option given with an empty path fails here,
    // and so does a path without its flag.
    FUZZ_CHECK(command.hasModule != command.module.empty());
    FUZZ_CHECK(command.hasBadDll != command.badDll.empty());
    // Every accepted argument is used: the option words and one path per given option.
    FUZZ_CHECK(arguments.size() == 1u + (command.hasModule ? 2u : 0u) + (command.hasBadDll ? 2u : 0u));

    // The command line the library builds from the same values must mean the same thing.
    SwitchCommand again;
    std::string againError;
    FUZZ_CHECK(OpenglSwitcher::parseSwitchCommand(commandLineOf(command), again, againError));
    FUZZ_CHECK(again.hasModule == command.hasModule && again.module == command.module);
    FUZZ_CHECK(again.hasBadDll == command.hasBadDll && again.badDll == command.badDll);
    return 0;
}
