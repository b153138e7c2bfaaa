/*
 * Starts and watches processes, tells whether a module is loaded, and computes SHA-256 digests,
 * with the Windows API underneath. A launch goes one of two ways: startProcess hands back a raw
 * process handle that waitForExitAndClose later waits on and closes, while runWithTimeLimit keeps
 * its handles to itself, collects the child's standard output through a pipe and ends the child at
 * the deadline. A process is recognised later by its ID together with its creation time. Digests
 * run through one loop over a reader callback, and the file variant only supplies that callback.
 */
#include "platform/PlatformWin32.h"

#include "platform/DigestList.h"

#include <bcrypt.h>

#include <algorithm>
#include <cwchar>

#include <vector>

namespace Zephra::App::Platform {

namespace {

// Owns one SHA-256 computation: start, then add for each chunk, then finish. A provider that could
// not be opened shows up as start returning false, so the constructor needs no error path.
class HashAlgorithm
{
public:
    HashAlgorithm()
    {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            m_algorithm = nullptr;
    }
    ~HashAlgorithm()
    {
        // The hash goes first because it was created from the provider and works inside m_object,
        // which as a member is freed only after this body.
        if (m_hash)
            BCryptDestroyHash(m_hash);
        if (m_algorithm)
            BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    HashAlgorithm(const HashAlgorithm&) = delete;
    HashAlgorithm& operator=(const HashAlgorithm&) = delete;

    bool start()
    {
        DWORD objectLength = 0;
        ULONG written = 0;
        if (!m_algorithm
            || !BCRYPT_SUCCESS(BCryptGetProperty(m_algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &written, 0)))
            return false;
        // CNG keeps the hash state in memory the caller supplies, so the buffer is sized by the
        // provider's own answer and must not be resized while the hash exists.
        m_object.resize(objectLength);
        return BCRYPT_SUCCESS(BCryptCreateHash(m_algorithm, &m_hash, m_object.data(), objectLength, nullptr, 0, 0));
    }
    bool add(const unsigned char* data, ULONG size) { return BCRYPT_SUCCESS(BCryptHashData(m_hash, const_cast<PUCHAR>(data), size, 0)); }
    bool finish(unsigned char (&digest)[32]) { return BCRYPT_SUCCESS(BCryptFinishHash(m_hash, digest, sizeof digest, 0)); }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    std::vector<UCHAR> m_object;
};

} // namespace

bool isModuleLoaded(const NativeString& nativePath)
{
    // Asks only about modules already mapped into this process; nothing is loaded and no reference
    // is added.
    return !nativePath.empty() && GetModuleHandleW(nativePath.c_str()) != nullptr;
}

// The record borrows the request's string pointers, so the request must outlive the record and
// stay unchanged until the launch call returns.
void fillLaunchRecord(const LaunchRequest& request, SHELLEXECUTEINFOW& record)
{
    ZeroMemory(&record, sizeof record);
    record.cbSize = sizeof record;
    // Without this flag hProcess would not be filled in, and startProcess would have no handle to
    // pass on.
    record.fMask = SEE_MASK_NOCLOSEPROCESS;
    record.hwnd = nullptr;
    // The "runas" verb asks Windows to start the program elevated; a null verb takes the default
    // action.
    record.lpVerb = request.elevated ? L"runas" : nullptr;
    record.lpFile = request.program.c_str();
    record.lpParameters = request.parameters.c_str();
    record.lpDirectory = request.directory.c_str();
    record.nShow = SW_SHOW;
}

StartResult startProcess(const LaunchRequest& request)
{
    SHELLEXECUTEINFOW record;
    fillLaunchRecord(request, record);
    StartResult result;
    if (!ShellExecuteExW(&record)) {
        result.errorCode = GetLastError();
        return result;
    }
    result.started = true;
    // Ownership of the handle passes to the caller, and waitForExitAndClose is what releases it.
    result.process = reinterpret_cast<std::intptr_t>(record.hProcess);
    return result;
}

namespace {

unsigned long long creationTimeOf(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    // Joins the two 32-bit halves into one number: high 1 and low 2 give 4294967298. Zero stands
    // for a time that could not be read.
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

} // namespace

ProcessIdentity currentProcess()
{
    return {GetCurrentProcessId(), creationTimeOf(GetCurrentProcess())};
}

// Windows reuses process IDs, so an ID that opens is not enough: the creation time must also match
// the recorded one. An unknown identity or a process that cannot be opened counts as not running.
bool isRunning(const ProcessIdentity& process)
{
    if (!process.known())
        return false;
    HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process.id));
    if (!handle)
        return false;
    DWORD exitCode = 0;
    const bool running = GetExitCodeProcess(handle, &exitCode) && exitCode == STILL_ACTIVE
                         && creationTimeOf(handle) == process.startTime;
    CloseHandle(handle);
    return running;
}

WaitResult waitForExitAndClose(std::intptr_t process)
{
    WaitResult result;
    // A zero handle gives the default result at once, with nothing to wait on or close.
    if (process == 0)
        return result;
    const HANDLE handle = reinterpret_cast<HANDLE>(process);
    DWORD exitCode = 0;
    // A process killed from outside (TerminateProcess) ends with the code its killer chose.
    result.ended = WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &exitCode);
    result.exitCode = exitCode;
    CloseHandle(handle);
    return result;
}

namespace {

// The host's environment block with the folder put first on PATH; Windows compares names without
// regard to letter case.
std::vector<wchar_t> environmentWithLibraryFolder(const std::wstring& folder)
{
    std::vector<wchar_t> block;
    bool pathSeen = false;
    if (wchar_t* strings = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            std::wstring text(entry);
            // The first PATH entry is rewritten in its place: "Path=C:\Tools" with folder D:\lib
            // becomes "PATH=D:\lib;C:\Tools".
            if (!pathSeen && CompareStringOrdinal(text.c_str(), 5, L"PATH=", 5, TRUE) == CSTR_EQUAL) {
                text = L"PATH=" + folder + L";" + text.substr(5);
                pathSeen = true;
            }
            block.insert(block.end(), text.begin(), text.end());
            block.push_back(L'\0');
        }
        FreeEnvironmentStringsW(strings);
    }
    // Also reached when the host's environment could not be read; the child then gets PATH as its
    // single variable.
    if (!pathSeen) {
        const std::wstring text = L"PATH=" + folder;
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(L'\0');
    }
    // Each entry ends in a null, and one more null ends the whole block.
    block.push_back(L'\0');
    return block;
}

} // namespace

TimedRun runWithTimeLimit(const LaunchRequest& request, unsigned long timeLimitMs)
{
    TimedRun run;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    constexpr DWORD kPipeBytes = 64 * 1024;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, kPipeBytes)) {
        run.errorCode = GetLastError();
        return run;
    }
    Handle reader(readEnd);
    Handle writer(writeEnd);
    // Both ends were created inheritable; the read end belongs to the host alone.
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);

    // Only the pipe's write end is handed down, not every inheritable handle the host holds.
    SIZE_T listBytes = 0;
    // This first call is expected to fail: it only reports the bytes needed for a list of one
    // attribute.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listBytes);
    std::vector<unsigned char> listStorage(listBytes);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listStorage.data());
    HANDLE inherited[] = {writer.get()};
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &listBytes)) {
        run.errorCode = GetLastError();
        return run;
    }
    // The list stores a pointer to the inherited array rather than a copy, so the array and
    // listStorage must live until the list is deleted.
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr);

    STARTUPINFOEXW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    // Standard error stays out of the pipe: Qt's warnings would spoil the answer.
    startup.StartupInfo.hStdOutput = writer.get();
    startup.lpAttributeList = attributes;
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring commandLine = L"\"" + request.program + L"\"";
    if (!request.parameters.empty())
        commandLine += L" " + request.parameters;
    std::vector<wchar_t> environment;
    if (!request.libraryFolder.empty())
        environment = environmentWithLibraryFolder(request.libraryFolder);
    PROCESS_INFORMATION info;
    ZeroMemory(&info, sizeof info);
    // Handle inheritance must be TRUE for the handle list to work; the list then narrows it to the
    // pipe's write end.
    const BOOL created = listed
        && CreateProcessW(request.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                          environment.empty() ? nullptr : environment.data(),
                          request.directory.empty() ? nullptr : request.directory.c_str(), &startup.StartupInfo, &info);
    // Read before the list is deleted, since later calls may overwrite the last error.
    const DWORD createError = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!created) {
        run.errorCode = createError;
        return run;
    }
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // With the host's copy closed, the pipe breaks once the child's side is gone, which makes the
    // peek in drain fail and end its loop.
    CloseHandle(writer.release());

    // The pipe is drained while the child runs: a child that writes more than the pipe holds would
    // otherwise block in its write until the time limit ended it. Beyond the kept 64 KiB the output
    // is read and dropped.
    const ULONGLONG deadline = GetTickCount64() + timeLimitMs;
    char buffer[4096];
    const auto drain = [&] {
        DWORD available = 0;
        // Peeking first keeps ReadFile from blocking on an empty pipe, which would let the
        // deadline pass unnoticed.
        while (PeekNamedPipe(reader.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            DWORD got = 0;
            if (!ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) || got == 0)
                return;
            // With 65000 bytes already kept and 4096 just read, only 536 are appended, filling the
            // 65536 exactly.
            run.output.append(buffer, std::min<std::size_t>(got, kPipeBytes - std::min<std::size_t>(run.output.size(), kPipeBytes)));
        }
    };
    for (;;) {
        drain();
        const ULONGLONG now = GetTickCount64();
        // Tested before the wait, so a limit of 0 ends the child on the first pass. Partial output
        // is discarded.
        if (now >= deadline) {
            TerminateProcess(process.get(), 1);
            // Termination is asynchronous; the wait makes sure the child has ended before the call
            // returns.
            WaitForSingleObject(process.get(), INFINITE);
            run.output.clear();
            run.end = TimedRun::End::TimedOut;
            return run;
        }
        // Sleeps at most 10 ms between drains, or less near the deadline: with 3 ms left it waits
        // 3.
        if (WaitForSingleObject(process.get(), static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 10))) == WAIT_OBJECT_0)
            break;
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.get(), &exitCode);
    run.end = TimedRun::End::Exited;
    run.exitCode = exitCode;
    // Picks up what the child wrote between the last drain and its exit.
    drain();
    return run;
}

// The reader returns the bytes it stored, 0 at the end or a negative number on failure. Any
// failure yields an empty string, whereas empty input still yields a full digest.
std::string sha256HexOfReader(const DigestReader& read)
{
    HashAlgorithm hash;
    if (!hash.start())
        return {};
    // 128 KiB stays in the core's cache from the reader that fills it to the digest; the module
    // intake, whose reader inflates and writes each chunk, measured fastest at this size.
    std::vector<unsigned char> buffer(1 << 17);
    for (;;) {
        const long long got = read(buffer.data(), buffer.size());
        if (got < 0)
            return {};
        if (got == 0)
            break;
        if (!hash.add(buffer.data(), static_cast<ULONG>(got)))
            return {};
    }
    unsigned char digest[32];
    if (!hash.finish(digest))
        return {};
    return lowerHex(digest, sizeof digest);
}

std::string sha256HexOfFile(const std::wstring& path)
{
    // Sharing only for reading keeps others from opening the file for writing while it is hashed;
    // the open fails if someone already has it open for writing.
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid())
        return {};
    return sha256HexOfReader([&](unsigned char* buffer, std::size_t capacity) -> long long {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, static_cast<DWORD>(capacity), &got, nullptr))
            return -1;
        return got;
    });
}

} // namespace Zephra::App::Platform
