// Stand-in for a launched program: writes its working directory and argv to the file named by
// OSA_RECORDING_OUTPUT, after an optional delay, prints OSA_RECORDING_STDOUT on its standard output
// and OSA_RECORDING_PADDING_BYTES spaces after it, then exits with OSA_RECORDING_EXIT_CODE.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>

static std::string utf8(const wchar_t* text)
{
    // With a length of -1 the returned size includes the terminating null, and 0 means failure.
    // For "ab" it is 3, so the string gets 2 characters and the second call's null lands on the
    // string's own terminator.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

static std::string currentDirectory()
{
    wchar_t buffer[4096];
    // If the buffer is too small the call returns the size it needs, not the length written, so a
    // result of 4096 or more is treated as a failure and gives empty text.
    const DWORD length = GetCurrentDirectoryW(4096, buffer);
    return length > 0 && length < 4096 ? utf8(buffer) : std::string();
}

static std::string environmentValue(const wchar_t* name)
{
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    return length > 0 && length < 4096 ? utf8(buffer) : std::string();
}
// Pastes an L in front of the name, so the argument must be a string literal.
#define OSA_ENV(name) environmentValue(L##name)
using ArgChar = wchar_t;
static std::string argument(const wchar_t* value) { return utf8(value); }
#else
#include <csignal>
#include <unistd.h>

static std::string currentDirectory()
{
    char buffer[4096];
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

static std::string environmentValue(const char* name)
{
    // An unset variable and an empty one both come back as empty text, which the callers take as
    // not asked for.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
#define OSA_ENV(name) environmentValue(name)
using ArgChar = char;
static std::string argument(const char* value) { return value; }
#endif

static int run(int argc, ArgChar** argv)
{
    // The delay comes before any output, so a child killed during it leaves neither a record nor
    // printed text.
    const std::string delay = OSA_ENV("OSA_RECORDING_DELAY_MS");
    if (!delay.empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay.c_str())));

    const std::string output = OSA_ENV("OSA_RECORDING_OUTPUT");
    if (!output.empty()) {
        std::string record = "cwd=" + currentDirectory() + "\n";
        record += "tag=" + OSA_ENV("OSA_RECORDING_TAG") + "\n";
        for (int i = 0; i < argc; ++i)
            record += "arg=" + argument(argv[i]) + "\n";
        // The record is written under another name and then renamed, so a reader does not find it
        // half written. The old file is removed first because rename on Windows fails when the
        // target exists.
        const std::string partial = output + ".partial";
        if (std::FILE* file = std::fopen(partial.c_str(), "wb")) {
            std::fwrite(record.data(), 1, record.size(), file);
            std::fclose(file);
            std::remove(output.c_str());
            std::rename(partial.c_str(), output.c_str());
        }
    }
    const std::string printed = OSA_ENV("OSA_RECORDING_STDOUT");
    std::fwrite(printed.data(), 1, printed.size(), stdout);
    // More output after the answer, more than a pipe holds, for a reader that must keep draining.
    const std::string padding(static_cast<std::size_t>(std::atol(OSA_ENV("OSA_RECORDING_PADDING_BYTES").c_str())), ' ');
    std::fwrite(padding.data(), 1, padding.size(), stdout);
    // SIGTERM's default action ends the process without flushing stdio buffers, so the text must
    // leave them before the raise below.
    std::fflush(stdout);
#if !defined(_WIN32)
    if (OSA_ENV("OSA_RECORDING_RAISE") == "1")
        std::raise(SIGTERM);
#endif
    const std::string exitCode = OSA_ENV("OSA_RECORDING_EXIT_CODE");
    return exitCode.empty() ? 0 : std::atoi(exitCode.c_str());
}

#if defined(_WIN32)
int wmain(int argc, wchar_t** argv)
{
    return run(argc, argv);
}
#else
int main(int argc, char** argv)
{
    return run(argc, argv);
}
#endif
