#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Zephra::App::Platform {

namespace {

std::string realPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

// The loader keeps the name a module was loaded under even after the file is renamed, so a path
// whose file is gone is compared through its canonical directory and its own name.
std::string comparableModulePath(const std::string& path)
{
    if (path.empty())
        return {};
    std::string canonical = realPath(path);
    if (!canonical.empty())
        return canonical;
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    const std::string directory = realPath(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (directory.empty())
        return {};
    return (directory == "/" ? std::string() : directory) + path.substr(slash);
}

struct ModuleSearch
{
    std::string wanted;      // canonical path
    std::string wantedName;  // its last component
    bool wantedExists = false;
    struct stat wantedFile {};
    bool found = false;
};

std::string lastComponent(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A start asks this once of a hundred or so loaded objects: one stat each tells a file apart, where
// canonicalising every name would cost a system call per path component.
int visitLoadedObject(dl_phdr_info* info, size_t, void* data)
{
    auto* search = static_cast<ModuleSearch*>(data);
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
        return 0;
    if (search->wantedExists) {
        // The same file under whatever name it was loaded; a name whose file is gone is not this one.
        struct stat object {};
        search->found = ::stat(info->dlpi_name, &object) == 0 && object.st_dev == search->wantedFile.st_dev
                        && object.st_ino == search->wantedFile.st_ino;
    } else {
        // The file was renamed away after loading: only the name it was loaded under can tell.
        search->found = lastComponent(info->dlpi_name) == search->wantedName
                        && comparableModulePath(info->dlpi_name) == search->wanted;
    }
    return search->found ? 1 : 0;
}

std::string findInPath(const char* name)
{
    const char* pathVariable = std::getenv("PATH");
    std::string path = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find(':', start);
        std::string directory = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!directory.empty()) {
            std::string candidate = directory + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

} // namespace

bool isModuleLoaded(const NativeString& nativePath)
{
    ModuleSearch search;
    search.wanted = comparableModulePath(nativePath);
    if (search.wanted.empty())
        return false;
    search.wantedName = lastComponent(search.wanted);
    search.wantedExists = ::stat(search.wanted.c_str(), &search.wantedFile) == 0;
    dl_iterate_phdr(&visitLoadedObject, &search);
    return search.found;
}

namespace {

// posix_spawn with the argument list and working directory; stdoutFd, when not -1, becomes the
// child's standard output. Returns 0 or the errno of the failure.
// With ownGroup the child leads a process group of its own, so that it can be ended together with
// whatever it starts.
int spawn(const std::string& executable, std::vector<std::string> arguments, const std::string& directory,
          int stdoutFd, pid_t& pid, bool ownGroup = false)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    int error = posix_spawn_file_actions_init(&actions);
    if (error != 0)
        return error;
    if (!directory.empty())
        error = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (error == 0 && stdoutFd != -1)
        error = posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawnattr_t attributes;
    if (error == 0)
        error = posix_spawnattr_init(&attributes);
    if (error != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return error;
    }
    if (ownGroup) {
        error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        if (error == 0)
            error = posix_spawnattr_setpgroup(&attributes, 0);
    }
    if (error == 0)
        error = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

std::vector<std::string> argumentsOf(const LaunchRequest& request)
{
    std::vector<std::string> arguments{request.program};
    arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
    return arguments;
}

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, INT_MAX)) : 0;
}

// Reads until end of file or the deadline; false at the deadline.
constexpr std::size_t kMaximumOutput = 64 * 1024;

// Takes what the pipe holds now, without waiting; false once the writing ends are all closed.
bool readAvailable(int fd, std::string& output)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        if (got == 0)
            return false;
        output.append(buffer, static_cast<std::size_t>(got));
        if (output.size() > kMaximumOutput)
            output.resize(kMaximumOutput);
    }
}

// Reads the child's output while it runs and ends when the child has ended, not when the pipe
// closes: a descendant of the child may hold the pipe open long after the child itself has answered.
// The child is left unreaped, so that its process group cannot be taken over meanwhile. False when
// the deadline came first.
bool readUntilEnded(int fd, pid_t pid, Clock::time_point deadline, std::string& output)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    bool pipeOpen = true;
    for (;;) {
        siginfo_t info{};
        const int waited = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if ((waited == 0 && info.si_pid == pid) || (waited < 0 && errno != EINTR)) {
            readAvailable(fd, output);
            return true;
        }
        const int left = millisecondsUntil(deadline);
        if (left == 0)
            return false;
        if (!pipeOpen) {
            ::usleep(1000);
            continue;
        }
        pollfd waiting{fd, POLLIN, 0};
        // Short enough to see the child's end soon after it comes.
        if (::poll(&waiting, 1, std::min(left, 10)) > 0)
            pipeOpen = readAvailable(fd, output);
    }
}

} // namespace

StartResult startProcess(const LaunchRequest& request)
{
    StartResult result;
    std::vector<std::string> arguments = argumentsOf(request);
    std::string executable = arguments.front();
    if (request.elevated) {
        executable = findInPath("pkexec");
        if (executable.empty()) {
            result.errorCode = ENOENT;
            return result;
        }
        arguments.insert(arguments.begin(), executable);
    }
    pid_t pid = 0;
    const int error = spawn(executable, std::move(arguments), request.directory, -1, pid);
    if (error != 0) {
        result.errorCode = static_cast<unsigned long>(error);
        return result;
    }
    result.started = true;
    result.process = pid;
    return result;
}

TimedRun runWithTimeLimit(const LaunchRequest& request, unsigned long timeLimitMs)
{
    TimedRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        run.errorCode = static_cast<unsigned long>(errno);
        return run;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    std::vector<std::string> arguments = argumentsOf(request);
    const std::string executable = arguments.front();
    pid_t pid = 0;
    const int error = spawn(executable, std::move(arguments), request.directory, fds[1], pid, true);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        run.errorCode = static_cast<unsigned long>(error);
        return run;
    }

    const bool ended = readUntilEnded(fds[0], pid, deadline, run.output);
    ::close(fds[0]);
    // Whatever the child started goes with it, and so does the child itself when it ran out of time.
    ::killpg(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!ended) {
        run.end = TimedRun::End::TimedOut;
    } else if (WIFSIGNALED(status)) {
        run.end = TimedRun::End::Signalled;
        run.signal = WTERMSIG(status);
    } else {
        run.end = TimedRun::End::Exited;
        run.exitCode = static_cast<unsigned long>(WEXITSTATUS(status));
    }
    return run;
}

namespace {

// Field 22 of /proc/<pid>/stat, or 0 for a process that has ended (a zombie too); the command
// name before it may hold spaces and parentheses.
unsigned long long startTimeOf(unsigned long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "re"), &std::fclose);
    if (!file)
        return 0;
    char buffer[1024];
    const std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file.get());
    buffer[length] = '\0';
    const char* fields = std::strrchr(buffer, ')');
    if (!fields)
        return 0;
    char state = 0;
    unsigned long long startTime = 0;
    // After ") ": the state, then fields 4 to 21, then the start time.
    if (std::sscanf(fields + 1, " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                    &state, &startTime) != 2
        || state == 'Z' || state == 'X')
        return 0;
    return startTime;
}

} // namespace

ProcessIdentity currentProcess()
{
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    return {pid, startTimeOf(pid)};
}

bool isRunning(const ProcessIdentity& process)
{
    if (!process.known())
        return false;
    return startTimeOf(process.id) == process.startTime;
}

WaitResult waitForExitAndClose(std::intptr_t process)
{
    WaitResult result;
    if (process <= 0)
        return result;
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(static_cast<pid_t>(process), &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != static_cast<pid_t>(process))
        return result;
    if (WIFEXITED(status)) {
        result.ended = true;
        result.exitCode = static_cast<unsigned long>(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        result.ended = true;
        result.signalled = true;
        result.exitCode = static_cast<unsigned long>(WTERMSIG(status));
    }
    return result;
}

} // namespace Zephra::App::Platform
