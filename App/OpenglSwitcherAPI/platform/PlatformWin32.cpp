/*
 * Converts text between UTF-16 and UTF-8, starts a program and waits for it, and takes SHA-256
 * digests with the Windows API. A launch runs from startProcess(), which has fillLaunchRecord()
 * prepare the shell's record, to waitForExitAndClose(), which takes over the process handle and
 * closes it. A file digest runs from sha256HexOfFile() through sha256HexOfReader(), which drives
 * one HashAlgorithm through start(), add() and finish() in that order.
 */
#include "platform/PlatformWin32.h"

#include <bcrypt.h>

#include <vector>

namespace Zephra::App::Platform {

namespace {

class HashAlgorithm
{
public:
    // A constructor cannot return a failure, so a provider that did not open leaves a null handle
    // and start() then answers false.
    HashAlgorithm()
    {
        if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
            m_algorithm = nullptr;
    }
    ~HashAlgorithm()
    {
        // The hash goes before the provider it was made from, and before m_object, whose memory it
        // works in, is released as a member.
        if (m_hash)
            BCryptDestroyHash(m_hash);
        if (m_algorithm)
            BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    // A copy would destroy the same handles a second time.
    HashAlgorithm(const HashAlgorithm&) = delete;
    HashAlgorithm& operator=(const HashAlgorithm&) = delete;

    bool start()
    {
        DWORD objectLength = 0;
        ULONG written = 0;
        if (!m_algorithm
            || !BCRYPT_SUCCESS(BCryptGetProperty(m_algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &written, 0)))
            return false;
        // The hash keeps its state in this buffer, so the buffer must not be resized once
        // BCryptCreateHash has been given its address.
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

std::string toUtf8(const std::wstring& text)
{
    // The conversion call fails for a length of zero, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only measures. The explicit length, instead of -1, keeps a terminator out of
    // the count: L"é" measures 2 bytes and yields a string of size 2.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring fromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Looks the module up without adding a reference to it, so the answer holds only for the moment of
// the call.
bool isModuleLoaded(const std::wstring& nativePath)
{
    return !nativePath.empty() && GetModuleHandleW(nativePath.c_str()) != nullptr;
}

void fillLaunchRecord(const LaunchRequest& request, SHELLEXECUTEINFOW& record)
{
    ZeroMemory(&record, sizeof record);
    record.cbSize = sizeof record;
    // Asks the shell to hand back the process handle; without it there would be nothing to wait
    // on.
    record.fMask = SEE_MASK_NOCLOSEPROCESS;
    record.hwnd = nullptr;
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
        // Read at once, before another API call can overwrite the thread's last error.
        result.errorCode = GetLastError();
        return result;
    }
    result.started = true;
    result.process = reinterpret_cast<std::intptr_t>(record.hProcess);
    return result;
}

WaitResult waitForExitAndClose(std::intptr_t process)
{
    WaitResult result;
    // The shell can report success without a new process, which leaves no handle to wait on or
    // close.
    if (process == 0)
        return result;
    const HANDLE handle = reinterpret_cast<HANDLE>(process);
    DWORD exitCode = 0;
    // A process killed from outside (TerminateProcess) ends with the code its killer chose.
    result.ended = WaitForSingleObject(handle, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle, &exitCode);
    // Stays 0 when the wait failed, so a caller must look at ended before it trusts the code.
    result.exitCode = exitCode;
    CloseHandle(handle);
    return result;
}

// Pulls blocks from the reader until it returns 0; a negative count is a read error. A failure
// gives an empty string, which cannot be mistaken for a digest because that has 64 characters,
// even for empty input.
std::string sha256HexOfReader(const DigestReader& read)
{
    HashAlgorithm hash;
    if (!hash.start())
        return {};
    std::vector<unsigned char> buffer(1 << 16);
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
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char byte : digest) {
        // High half first: 0xA7 gives index 10, 'a', then index 7, '7'.
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
    }
    return out;
}

std::string sha256HexOfFile(const std::wstring& path)
{
    // Sharing for reading only keeps others from opening the file for writing while it is hashed;
    // if a writer already has it open, the open fails and the result is empty.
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
