#include "Switcher.h"

#include "ExitCodes.h"
#include "OpenglSwitcherConfig.h"
#include "SwitchCommand.h"
#include "SwitcherLog.h"
#include "TrustedDigests.h"
#include "platform/Platform.h"

#include <cstdlib>
#include <string>

namespace OpenglSwitcher {

namespace {

const NativeString kActiveName = OSW_TEXT("opengl32.dll");
const NativeString kParkedName = OSW_TEXT("opengl32software.dll");

// Leftover names: a module moved aside that could not be deleted yet, and an unfinished copy.
const NativeString kAsideTag = OSW_TEXT(".old-");
const NativeString kCopyTag = OSW_TEXT(".new-");

class SwitchRun
{
public:
    int run(const std::vector<NativeString>& arguments);

private:
    void stepDone(const std::string& what);
    NativeString freeName(const NativeString& baseName, const NativeString& tag) const;
    void removeLeftovers();
    bool removeOrKeep(const NativeString& path);
    bool rename(const NativeString& from, const NativeString& to, bool replaceExisting);
    bool moveAside(const NativeString& path, const NativeString& baseName, NativeString& aside);
    bool replaceInto(const NativeString& from, const NativeString& to, const NativeString& toName);
    int installModule(const NativeString& module);
    int switchFiles(bool badActive);
    bool badDllAccepted(const NativeString& path);
    bool moduleAccepted(const NativeString& module);

    SwitcherLog m_log;
    NativeString m_directory;
    int m_step = 0;
    int m_stopAfterStep = -1;
};

void SwitchRun::stepDone(const std::string& what)
{
    ++m_step;
    m_log.write("step " + std::to_string(m_step) + ": " + what);
    if (m_step == m_stopAfterStep) {
        m_log.write("stopped after step " + std::to_string(m_step) + " for a test");
        std::_Exit(ExitStoppedForTest);
    }
}

NativeString SwitchRun::freeName(const NativeString& baseName, const NativeString& tag) const
{
    for (unsigned long n = 1;; ++n) {
        const NativeString candidate = joinPath(m_directory, baseName + tag + fromUtf8(std::to_string(n)));
        if (!entryExists(candidate))
            return candidate;
    }
}

bool SwitchRun::removeOrKeep(const NativeString& path)
{
    unsigned long error = 0;
    if (removeEntry(path, error)) {
        m_log.write("removed " + toUtf8(path));
        return true;
    }
    m_log.write("kept " + toUtf8(path) + " for a later run (error " + std::to_string(error) + ")");
    return false;
}

void SwitchRun::removeLeftovers()
{
    for (const NativeString& name : entryNames(m_directory)) {
        const bool leftover = fileNameStartsWith(name, kActiveName + kAsideTag) || fileNameStartsWith(name, kParkedName + kAsideTag)
            || fileNameStartsWith(name, kActiveName + kCopyTag);
        if (leftover)
            removeOrKeep(joinPath(m_directory, name));
    }
}

bool SwitchRun::rename(const NativeString& from, const NativeString& to, bool replaceExisting)
{
    unsigned long error = 0;
    if (renameEntry(from, to, replaceExisting, error)) {
        stepDone("renamed " + toUtf8(from) + " to " + toUtf8(to));
        return true;
    }
    m_log.write("cannot rename " + toUtf8(from) + " to " + toUtf8(to) + " (error " + std::to_string(error) + ")");
    return false;
}

bool SwitchRun::moveAside(const NativeString& path, const NativeString& baseName, NativeString& aside)
{
    aside = freeName(baseName, kAsideTag);
    return rename(path, aside, false);
}

// Replaces in one rename where the system allows it; a loaded module on Windows refuses to be
// replaced but not to be renamed, so it is moved aside first and the new file renamed in after it.
bool SwitchRun::replaceInto(const NativeString& from, const NativeString& to, const NativeString& toName)
{
    if (!entryExists(to))
        return rename(from, to, false);
    if (rename(from, to, true))
        return true;
    NativeString aside;
    if (!moveAside(to, toName, aside))
        return false;
    if (!rename(from, to, false)) {
        rename(aside, to, false);
        return false;
    }
    removeOrKeep(aside);
    return true;
}

bool SwitchRun::moduleAccepted(const NativeString& module)
{
    if (isLink(module)) {
        m_log.write("refused module " + toUtf8(module) + ": it is a link");
        return false;
    }
    if (!isPlainFile(module)) {
        m_log.write("refused module " + toUtf8(module) + ": not a plain file");
        return false;
    }
    return true;
}

int SwitchRun::installModule(const NativeString& module)
{
    const NativeString copy = freeName(kActiveName, kCopyTag);
    unsigned long error = 0;
    const CopyResult copied = copyToNewFile(module, copy, OPENGL_SWITCHER_MAX_MODULE_BYTES, error);
    if (copied != CopyResult::Copied) {
        unsigned long ignored = 0;
        if (entryExists(copy))
            removeEntry(copy, ignored);
        if (copied == CopyResult::WriteFailed) {
            m_log.write("cannot copy " + toUtf8(module) + " to " + toUtf8(copy) + " (error " + std::to_string(error) + ")");
            return ExitCopyFailed;
        }
        m_log.write("refused module " + toUtf8(module) + (copied == CopyResult::SourceTooLarge ? ": too large" : ": not a readable plain file")
                    + " (error " + std::to_string(error) + ")");
        return ExitModuleRefused;
    }
    stepDone("copied " + toUtf8(module) + " to " + toUtf8(copy));

    // Only the copy is trusted, never the source: another process may change it after this point.
    const std::string digest = Zephra::App::Platform::sha256HexOfFile(toWide(copy));
    if (!isTrusted(digest, trustedDigests())) {
        m_log.write("refused module " + toUtf8(module) + ": SHA-256 " + (digest.empty() ? std::string("unreadable") : digest) + " is not trusted");
        removeOrKeep(copy);
        return ExitModuleUntrusted;
    }
    m_log.write("module " + toUtf8(module) + " verified, SHA-256 " + digest);

    if (!replaceInto(copy, joinPath(m_directory, kActiveName), kActiveName)) {
        removeOrKeep(copy);
        return ExitRenameFailed;
    }
    // The module is ours now; its source is removed only while it still holds the trusted bytes.
    if (!isLink(module) && Zephra::App::Platform::sha256HexOfFile(toWide(module)) == digest)
        removeOrKeep(module);
    return ExitSuccess;
}

int SwitchRun::switchFiles(bool badActive)
{
    const NativeString active = joinPath(m_directory, kActiveName);
    const NativeString parked = joinPath(m_directory, kParkedName);
    const bool hasActive = entryExists(active);
    const bool hasParked = entryExists(parked);

    if (hasActive && badActive) {
        if (hasParked)
            return replaceInto(parked, active, kActiveName) ? ExitSuccess : ExitRenameFailed;
        NativeString aside;
        if (!moveAside(active, kActiveName, aside))
            return ExitRenameFailed;
        removeOrKeep(aside);
        return ExitSuccess;
    }
    if (hasActive)
        return replaceInto(active, parked, kParkedName) ? ExitSuccess : ExitRenameFailed;
    if (hasParked)
        return rename(parked, active, false) ? ExitSuccess : ExitRenameFailed;
    m_log.write("nothing to switch: neither opengl32.dll nor opengl32software.dll is present");
    return ExitSuccess;
}

bool SwitchRun::badDllAccepted(const NativeString& path)
{
    NativeString directory, name;
    if (!splitPath(path, directory, name) || !sameFileName(name, kActiveName)) {
        m_log.write("refused --bad_dll " + toUtf8(path) + ": not opengl32.dll of " + toUtf8(m_directory));
        return false;
    }
    if (!isSameDirectory(directory.empty() ? NativeString(OSW_TEXT("/")) : directory, m_directory)) {
        m_log.write("refused --bad_dll " + toUtf8(path) + ": outside " + toUtf8(m_directory));
        return false;
    }
    if (isLink(path)) {
        m_log.write("refused --bad_dll " + toUtf8(path) + ": it is a link");
        return false;
    }
    return true;
}

int SwitchRun::run(const std::vector<NativeString>& arguments)
{
    m_directory = ownDirectory();
    m_log.open(m_directory);
#if OPENGL_SWITCHER_TESTING
    const std::string stopAfter = environmentValue("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP");
    if (!stopAfter.empty())
        m_stopAfterStep = std::atoi(stopAfter.c_str());
#endif
    std::string commandLine;
    for (const auto& argument : arguments)
        commandLine += " " + toUtf8(argument);
    m_log.write("started with" + commandLine);

    SwitchCommand command;
    std::string error;
    if (!parseSwitchCommand(arguments, command, error)) {
        m_log.write("usage: OpenglSwitcher.exe [--downloaded_module <path>] --switch [--bad_dll <path>]: " + error);
        return ExitUsage;
    }
    if (m_directory.empty()) {
        m_log.write("cannot find the program's own directory");
        return ExitOwnDirectoryUnknown;
    }
    if (command.hasBadDll && !badDllAccepted(command.badDll))
        return ExitBadDllRefused;

    if (command.hasModule && !moduleAccepted(command.module))
        return ExitModuleRefused;

    const int result = command.hasModule ? installModule(command.module) : switchFiles(command.hasBadDll);
    // Only a run that did its work tidies up, so that a refused run leaves every file as it was.
    if (result == ExitSuccess)
        removeLeftovers();
    m_log.write("finished with exit code " + std::to_string(result));
    return result;
}

} // namespace

int runSwitcher(const std::vector<NativeString>& arguments)
{
    SwitchRun run;
    return run.run(arguments);
}

} // namespace OpenglSwitcher
