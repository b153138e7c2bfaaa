// Stand-in for the switcher program: appends its working directory and arguments, one per line,
// to "switcher-record.txt" beside itself, with "module-bytes=" and the size of the module it was
// handed (-1 when there is none to open), then exits with OSA_RECORDING_EXIT_CODE (default 0), or
// is ended by the signal OSA_RECORDING_SIGNAL names.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The first call only measures the text and the second fills a buffer of just that size. The
// length is passed explicitly, so no terminator is counted or copied, and a length of 0 gives an
// empty string.
std::string utf8(const wchar_t* text, int length)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, result.data(), size, nullptr, nullptr);
    return result;
}
#endif

// The record goes beside the program and not into the working directory, so a reader finds it
// wherever the caller started the program.
std::string ownDirectory()
{
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::string path = utf8(self, static_cast<int>(length));
    return path.substr(0, path.find_last_of('\\'));
#else
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink writes no terminator, so the string is built from the returned count. On failure
    // "./x" is cut at its slash to ".", the working directory.
    const std::string path = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string("./x");
    return path.substr(0, path.find_last_of('/'));
#endif
}

std::string workingDirectory()
{
#ifdef _WIN32
    wchar_t cwd[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, cwd);
    return utf8(cwd, static_cast<int>(length));
#else
    char cwd[PATH_MAX] = {};
    return ::getcwd(cwd, sizeof cwd) ? cwd : "";
#endif
}

} // namespace

int main(int argc, char** argv)
{
    std::string record = "cwd=" + workingDirectory() + "\n";
    for (int i = 1; i < argc; ++i)
        record += std::string("arg=") + argv[i] + "\n";
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) != "--downloaded_module")
            continue;
        long size = -1;
        if (std::FILE* module = std::fopen(argv[i + 1], "rb")) {
            if (std::fseek(module, 0, SEEK_END) == 0)
                size = std::ftell(module);
            std::fclose(module);
        }
        record += "module-bytes=" + std::to_string(size) + "\n";
    }
    if (std::FILE* file = std::fopen((ownDirectory() + "/switcher-record.txt").c_str(), "ab")) {
        std::fwrite(record.data(), 1, record.size(), file);
        std::fclose(file);
    }
    if (const char* signal = std::getenv("OSA_RECORDING_SIGNAL"))
        std::raise(std::atoi(signal));
    const char* exitCode = std::getenv("OSA_RECORDING_EXIT_CODE");
    return exitCode ? std::atoi(exitCode) : 0;
}
