// Stand-in for the switcher program: appends its working directory and arguments, one per line,
// to "switcher-record.txt" beside itself, then exits with OSA_RECORDING_EXIT_CODE (default 0), or
// is ended by the signal OSA_RECORDING_SIGNAL names.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <climits>
#include <unistd.h>

int main(int argc, char** argv)
{
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string directory = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string(".");
    directory = directory.substr(0, directory.find_last_of('/'));
    char cwd[PATH_MAX] = {};
    std::string record = std::string("cwd=") + (::getcwd(cwd, sizeof cwd) ? cwd : "") + "\n";
    for (int i = 1; i < argc; ++i)
        record += std::string("arg=") + argv[i] + "\n";
    if (std::FILE* file = std::fopen((directory + "/switcher-record.txt").c_str(), "ab")) {
        std::fwrite(record.data(), 1, record.size(), file);
        std::fclose(file);
    }
    if (const char* signal = std::getenv("OSA_RECORDING_SIGNAL"))
        std::raise(std::atoi(signal));
    const char* exitCode = std::getenv("OSA_RECORDING_EXIT_CODE");
    return exitCode ? std::atoi(exitCode) : 0;
}
