#pragma once

// The library's Qt-free layer over the operating system: one POSIX and one Win32 implementation.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Zephra::App::Platform {

// Paths and arguments as the system's own calls take them: UTF-16 on Windows; on POSIX the bytes
// of a file name, which need not be valid UTF-8.
using NativeString = std::filesystem::path::string_type;

// True when a module with exactly this path (native separators) is loaded into this process.
bool isModuleLoaded(const NativeString& nativePath);

struct LaunchRequest
{
    NativeString program;                 // native path of the program
    NativeString parameters;              // the joined command line, quotes included (Windows)
    std::vector<NativeString> arguments;  // the same values without their added quotes (POSIX)
    NativeString directory;               // working directory, as the library has it
    bool elevated = false;                // "runas" on Windows, pkexec on POSIX
    // Windows, runWithTimeLimit only: a folder put first on the child's PATH, so that a program
    // copied away from its DLLs still finds them after its own folder and the system's. Empty: the
    // environment is the host's.
    NativeString libraryFolder;
};

struct StartResult
{
    bool started = false;
    unsigned long errorCode = 0;  // GetLastError on Windows, errno on POSIX, when not started
    std::intptr_t process = 0;    // process handle (Windows) or pid (POSIX); 0 when none came back
};

// Starts the program and returns at once.
StartResult startProcess(const LaunchRequest& request);

struct WaitResult
{
    bool ended = false;          // the wait ended because the process ended
    bool signalled = false;      // POSIX: a signal ended it, and exitCode holds the signal's number
    unsigned long exitCode = 0;  // the process's exit code when it ended by itself
    bool succeeded() const { return ended && !signalled && exitCode == 0; }
};

// Waits without a time limit until the process has ended, reads how it ended, then releases its
// handle whatever the wait gave.
WaitResult waitForExitAndClose(std::intptr_t process);

struct TimedRun
{
    enum class End { NotStarted, Exited, Signalled, TimedOut };
    End end = End::NotStarted;
    unsigned long errorCode = 0;  // why it did not start: GetLastError on Windows, errno on POSIX
    unsigned long exitCode = 0;   // when Exited; on Windows a crash shows as its exception code here
    int signal = 0;               // when Signalled (POSIX)
    std::string output;           // what it wrote to its standard output, at most 64 KiB
};

// Runs the program unelevated with its standard output captured and waits at most timeLimitMs for
// it to end; a process still running then is killed and reaped before this returns.
TimedRun runWithTimeLimit(const LaunchRequest& request, unsigned long timeLimitMs);

// A process as a file it leaves behind can name it: its id, and its start time, which tells a
// later process that was given the same id apart.
struct ProcessIdentity
{
    unsigned long id = 0;
    unsigned long long startTime = 0;  // clock ticks since boot (POSIX), FILETIME (Windows)
    bool known() const { return id != 0 && startTime != 0; }
    bool operator==(const ProcessIdentity& other) const { return id == other.id && startTime == other.startTime; }
};

ProcessIdentity currentProcess();

// True while the process named by identity is still running: the same id, started at the same time.
bool isRunning(const ProcessIdentity& process);

// Lower-case hex SHA-256 of a file's contents; empty when the file cannot be read.
std::string sha256HexOfFile(const std::wstring& path);

// Reads the bytes to digest through `read`, which fills the buffer and returns how many bytes it
// gave: 0 at the end, negative on a read error. Lower-case hex SHA-256, or empty on any error.
using DigestReader = std::function<long long(unsigned char* buffer, std::size_t capacity)>;
std::string sha256HexOfReader(const DigestReader& read);

// Conversions between the wide paths the library hands over and the UTF-8 the POSIX calls take;
// invalid sequences become U+FFFD.
std::string toUtf8(const std::wstring& text);
std::wstring fromUtf8(const std::string& text);

// Wide text in the native form: unchanged on Windows, UTF-8 on POSIX.
NativeString toNative(const std::wstring& text);

// Native text for a log, a message or a name given in UTF-8: on POSIX the bytes as they are (a file
// name need not be valid UTF-8), on Windows the conversion above.
std::string nativeToUtf8(const NativeString& text);
NativeString nativeFromUtf8(const std::string& text);

} // namespace Zephra::App::Platform
