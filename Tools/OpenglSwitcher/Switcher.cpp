#include "Switcher.h"

#include "ExitCodes.h"
#include "OpenglSwitcherConfig.h"
#include "SwitchCommand.h"
#include "SwitcherLog.h"
#include "TrustedDigests.h"
#include "platform/Names.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace OpenglSwitcher {

namespace {

namespace Names = Zephra::App::Names;

const NativeString kActiveName = fromUtf8(Names::ActiveModule);
const NativeString kParkedName = fromUtf8(Names::ParkedModule);
const NativeString kJournalName = fromUtf8(Names::SwitcherJournal);
const NativeString kJournalDraftName = fromUtf8(Names::SwitcherJournalDraft);

// Names the program makes: a module moved aside, and a copy being brought in; "<n>" is decimal.
const NativeString kAsideTag = OSW_TEXT(".old-");
const NativeString kCopyTag = OSW_TEXT(".new-");

// Long enough for a run that is flushing a large module, short enough for a host that waits.
constexpr int kLockWaitMilliseconds = 5000;
constexpr std::size_t kJournalLimitBytes = 16 * 1024;

bool hasNumberAfter(const NativeString& name, const NativeString& prefix)
{
    if (name.size() <= prefix.size() || !sameFileName(name.substr(0, prefix.size()), prefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](auto c) { return c >= '0' && c <= '9'; });
}

// Only these names may appear in the journal, so that it can never name anything else to delete.
bool isProgramName(const NativeString& name)
{
    return name == kActiveName || name == kParkedName || hasNumberAfter(name, kActiveName + kAsideTag)
        || hasNumberAfter(name, kParkedName + kAsideTag) || hasNumberAfter(name, kActiveName + kCopyTag);
}

// A replacement that a loaded module forced into two renames: target moved to aside, then
// incoming renamed to target. Between the two the folder has neither arrangement.
struct PendingReplace
{
    NativeString target;
    NativeString aside;
    NativeString incoming;
};

class SwitchRun
{
public:
    int run(const std::vector<NativeString>& arguments);

private:
    void stepDone(const std::string& what);
    bool failsForTest();
    NativeString freeName(const NativeString& baseName, const NativeString& tag) const;

    void addLeftover(const NativeString& name);
    void removeNow(const NativeString& name);
    bool loadJournal();
    bool saveJournal();
    bool recover();
    void removeLeftovers();

    bool rename(const NativeString& from, const NativeString& to, bool replaceExisting);
    bool moveAsideAndForget(const NativeString& name);
    bool replaceInto(const NativeString& from, const NativeString& to);

    int installModule(SourceFile& source, const NativeString& path);
    int switchFiles(bool badActive);
    bool badDllAccepted(const NativeString& path);
    int moduleAccepted(SourceFile& source, const NativeString& path);
    bool arrangementUsable();

    Folder m_folder;
    SwitcherLog m_log;
    std::vector<NativeString> m_leftovers;
    std::optional<PendingReplace> m_pending;
    bool m_journalOnDisk = false;
    int m_step = 0;
    int m_stopAfterStep = -1;
    int m_failStep = -1;
    bool m_refuseReplace = false;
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

// Testing builds can make the rename or journal write that would be a given step fail, as a full
// disk or a sharing violation would.
bool SwitchRun::failsForTest()
{
    if (m_step + 1 != m_failStep)
        return false;
    m_failStep = -1;
    return true;
}

NativeString SwitchRun::freeName(const NativeString& baseName, const NativeString& tag) const
{
    for (unsigned long n = 1;; ++n) {
        const NativeString candidate = baseName + tag + fromUtf8(std::to_string(n));
        if (!m_folder.exists(candidate) && std::find(m_leftovers.begin(), m_leftovers.end(), candidate) == m_leftovers.end())
            return candidate;
    }
}

void SwitchRun::addLeftover(const NativeString& name)
{
    if (std::find(m_leftovers.begin(), m_leftovers.end(), name) == m_leftovers.end())
        m_leftovers.push_back(name);
}

// A copy that will not be used goes at once: it must not stay readable in the folder.
void SwitchRun::removeNow(const NativeString& name)
{
    unsigned long error = 0;
    if (m_folder.exists(name) && !m_folder.remove(name, error)) {
        m_log.write("kept " + toUtf8(name) + " for a later run (error " + std::to_string(error) + ")");
        return;
    }
    m_leftovers.erase(std::remove(m_leftovers.begin(), m_leftovers.end(), name), m_leftovers.end());
}

bool SwitchRun::loadJournal()
{
    std::string text;
    if (!m_folder.exists(kJournalName))
        return true;
    if (!m_folder.readSmallFile(kJournalName, kJournalLimitBytes, text)) {
        m_log.write("cannot read the journal " + toUtf8(kJournalName));
        return false;
    }
    m_journalOnDisk = true;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, first, second, third, extra;
        words >> kind >> first >> second >> third >> extra;
        const NativeString a = fromUtf8(first), b = fromUtf8(second), c = fromUtf8(third);
        if (kind == "leftover" && isProgramName(a) && a != kActiveName && a != kParkedName && second.empty()) {
            addLeftover(a);
        } else if (kind == "replace" && !m_pending && (a == kActiveName || a == kParkedName) && hasNumberAfter(b, a + kAsideTag)
                   && isProgramName(c) && c != a && extra.empty()) {
            m_pending = PendingReplace{a, b, c};
        } else {
            m_log.write("ignored journal line: " + line);
        }
    }
    return true;
}

// The journal is replaced in one rename, so a stop leaves the previous record or the new one.
bool SwitchRun::saveJournal()
{
    unsigned long error = 0;
    if (!m_pending && m_leftovers.empty()) {
        if (!m_journalOnDisk)
            return true;
        if (!m_folder.remove(kJournalName, error)) {
            m_log.write("cannot remove the journal (error " + std::to_string(error) + ")");
            return false;
        }
        m_journalOnDisk = false;
        stepDone("removed the journal");
        return true;
    }
    std::string text;
    if (m_pending)
        text += "replace " + toUtf8(m_pending->target) + " " + toUtf8(m_pending->aside) + " " + toUtf8(m_pending->incoming) + "\n";
    for (const NativeString& name : m_leftovers)
        text += "leftover " + toUtf8(name) + "\n";
    if (m_folder.exists(kJournalDraftName))
        m_folder.remove(kJournalDraftName, error);
    if (failsForTest())
        error = 28;
    else if (!m_folder.writeNewFile(kJournalDraftName, text, error))
        error = error ? error : 5;
    else
        error = 0;
    if (error != 0) {
        m_log.write("cannot write the journal (error " + std::to_string(error) + ")");
        return false;
    }
    stepDone("wrote the journal draft");
    if (!m_folder.rename(kJournalDraftName, kJournalName, true, error)) {
        m_log.write("cannot put the journal in place (error " + std::to_string(error) + ")");
        m_folder.remove(kJournalDraftName, error);
        return false;
    }
    m_journalOnDisk = true;
    stepDone("journal: " + text.substr(0, text.size() - 1));
    return true;
}

// An interrupted replacement is finished when its incoming file is still there, and undone
// otherwise; either way the folder holds a whole arrangement again before anything else is done.
bool SwitchRun::recover()
{
    if (!loadJournal())
        return false;
    if (m_folder.exists(kJournalDraftName)) {
        unsigned long ignored = 0;
        m_folder.remove(kJournalDraftName, ignored);
    }
    if (!m_pending)
        return true;
    const PendingReplace pending = *m_pending;
    const bool done = m_folder.exists(pending.target) || !m_folder.exists(pending.aside);
    // A copy being brought in is put in place only with the trusted bytes, as a fresh install is:
    // the file may have been changed since the interrupted run checked it.
    const bool incomingTrusted = !hasNumberAfter(pending.incoming, kActiveName + kCopyTag)
                                 || isTrusted(m_folder.sha256Of(pending.incoming), trustedDigests());
    if (done) {
        m_log.write("the interrupted switch of " + toUtf8(pending.target) + " had ended; nothing to repair");
    } else if (m_folder.exists(pending.incoming) && !incomingTrusted) {
        m_log.write("refused " + toUtf8(pending.incoming) + ": its SHA-256 is not trusted; putting the old "
                    + toUtf8(pending.target) + " back");
        if (!rename(pending.aside, pending.target, false))
            return false;
        m_log.write("repaired: put the old " + toUtf8(pending.target) + " back");
    } else if (m_folder.exists(pending.incoming)) {
        if (!rename(pending.incoming, pending.target, false))
            return false;
        m_log.write("repaired: finished the interrupted switch of " + toUtf8(pending.target));
    } else {
        if (!rename(pending.aside, pending.target, false))
            return false;
        m_log.write("repaired: put the old " + toUtf8(pending.target) + " back");
    }
    m_pending.reset();
    addLeftover(pending.aside);
    if (pending.incoming != kActiveName && pending.incoming != kParkedName)
        addLeftover(pending.incoming);
    return saveJournal();
}

// Only names the journal holds are deleted; one that cannot go yet (a loaded module) stays in it.
void SwitchRun::removeLeftovers()
{
    std::vector<NativeString> kept;
    for (const NativeString& name : m_leftovers) {
        if (!m_folder.exists(name))
            continue;
        unsigned long error = 0;
        if (m_folder.kindOf(name) == EntryKind::RegularFile && m_folder.remove(name, error)) {
            stepDone("removed " + toUtf8(name));
            continue;
        }
        m_log.write("kept " + toUtf8(name) + " for a later run (error " + std::to_string(error) + ")");
        kept.push_back(name);
    }
    m_leftovers = kept;
    saveJournal();
}

bool SwitchRun::rename(const NativeString& from, const NativeString& to, bool replaceExisting)
{
    unsigned long error = 0;
    bool renamed = false;
    if (failsForTest())
        error = 5;
    else if (replaceExisting && m_refuseReplace)
        error = 32;
    else
        renamed = m_folder.rename(from, to, replaceExisting, error);
    if (renamed) {
        stepDone("renamed " + toUtf8(from) + " to " + toUtf8(to));
        return true;
    }
    m_log.write("cannot rename " + toUtf8(from) + " to " + toUtf8(to) + " (error " + std::to_string(error) + ")");
    return false;
}

bool SwitchRun::moveAsideAndForget(const NativeString& name)
{
    const NativeString aside = freeName(name, kAsideTag);
    addLeftover(aside);
    return saveJournal() && rename(name, aside, false);
}

// Replaces in one rename where the system allows it. A loaded module on Windows refuses to be
// replaced but not to be renamed, so it is moved aside first and the new file renamed in after
// it; the journal records that window so that the next run can close it.
bool SwitchRun::replaceInto(const NativeString& from, const NativeString& to)
{
    if (!m_folder.exists(to))
        return rename(from, to, false);
    if (rename(from, to, true))
        return true;
    m_pending = PendingReplace{to, freeName(to, kAsideTag), from};
    if (!saveJournal()) {
        m_pending.reset();
        return false;
    }
    const NativeString aside = m_pending->aside;
    bool replaced = false;
    if (rename(to, aside, false)) {
        replaced = rename(from, to, false);
        if (!replaced && !rename(aside, to, false)) {
            m_log.write("cannot put " + toUtf8(to) + " back; the next run will");
            return false;
        }
        if (!replaced)
            m_log.write("put " + toUtf8(to) + " back");
    }
    m_pending.reset();
    if (!replaced) {
        saveJournal();
        return false;
    }
    // The files are switched now; a journal that still names the window only makes the next run
    // see that the switch had ended and clear what was left aside.
    addLeftover(aside);
    if (!saveJournal())
        m_log.write("the switch is done, but the journal still names it; the next run tidies up");
    return true;
}

int SwitchRun::moduleAccepted(SourceFile& source, const NativeString& path)
{
    std::string reason;
    if (!source.open(path, reason)) {
        m_log.write("refused module " + toUtf8(path) + ": " + reason);
        return ExitModuleRefused;
    }
    // Installing one of the folder's own files would delete it afterwards: it is refused instead.
    if (source.folderIdentity() == m_folder.identity()) {
        m_log.write("refused module " + toUtf8(path) + ": it lies in the application folder " + toUtf8(m_folder.path()));
        return ExitModuleInOwnFolder;
    }
    return ExitSuccess;
}

int SwitchRun::installModule(SourceFile& source, const NativeString& path)
{
    const NativeString copy = freeName(kActiveName, kCopyTag);
    addLeftover(copy);
    if (!saveJournal())
        return ExitCopyFailed;
    unsigned long error = 0;
    const CopyResult copied = m_folder.copyIn(source, copy, OPENGL_SWITCHER_MAX_MODULE_BYTES, error);
    if (copied != CopyResult::Copied) {
        removeNow(copy);
        if (copied == CopyResult::WriteFailed) {
            m_log.write("cannot copy " + toUtf8(path) + " to " + toUtf8(copy) + " (error " + std::to_string(error) + ")");
            return ExitCopyFailed;
        }
        m_log.write("refused module " + toUtf8(path) + (copied == CopyResult::SourceTooLarge ? ": too large" : ": not a readable plain file")
                    + " (error " + std::to_string(error) + ")");
        return ExitModuleRefused;
    }
    stepDone("copied " + toUtf8(path) + " to " + toUtf8(copy));

    // Only the copy is trusted, never the source: another process may change it after this point.
    const std::string digest = m_folder.sha256Of(copy);
    if (!isTrusted(digest, trustedDigests())) {
        m_log.write("refused module " + toUtf8(path) + ": SHA-256 " + (digest.empty() ? std::string("unreadable") : digest) + " is not trusted");
        removeNow(copy);
        return ExitModuleUntrusted;
    }
    m_log.write("module " + toUtf8(path) + " verified, SHA-256 " + digest);

    if (!replaceInto(copy, kActiveName)) {
        if (!m_pending)
            removeNow(copy);
        return ExitRenameFailed;
    }
    // The module is ours now; its source is removed only while it still holds the trusted bytes.
    if (source.sha256() == digest) {
        if (source.removeOpened(error))
            m_log.write("removed " + toUtf8(path));
        else
            m_log.write("kept " + toUtf8(path) + " (error " + std::to_string(error) + ")");
    }
    return ExitSuccess;
}

int SwitchRun::switchFiles(bool badActive)
{
    const bool hasActive = m_folder.exists(kActiveName);
    const bool hasParked = m_folder.exists(kParkedName);

    if (hasActive && badActive) {
        if (hasParked)
            return replaceInto(kParkedName, kActiveName) ? ExitSuccess : ExitRenameFailed;
        return moveAsideAndForget(kActiveName) ? ExitSuccess : ExitRenameFailed;
    }
    if (hasActive)
        return replaceInto(kActiveName, kParkedName) ? ExitSuccess : ExitRenameFailed;
    if (hasParked)
        return rename(kParkedName, kActiveName, false) ? ExitSuccess : ExitRenameFailed;
    m_log.write("nothing to switch: neither opengl32.dll nor opengl32software.dll is present");
    return ExitSuccess;
}

bool SwitchRun::badDllAccepted(const NativeString& path)
{
    NativeString directory, name;
    if (!splitPath(path, directory, name) || !sameFileName(name, kActiveName)) {
        m_log.write("refused --bad_dll " + toUtf8(path) + ": not opengl32.dll of " + toUtf8(m_folder.path()));
        return false;
    }
    if (!isFolder(directory, m_folder.identity())) {
        m_log.write("refused --bad_dll " + toUtf8(path) + ": outside " + toUtf8(m_folder.path()));
        return false;
    }
    if (isLink(path)) {
        m_log.write("refused --bad_dll " + toUtf8(path) + ": it is a link");
        return false;
    }
    return true;
}

// The two module names must be plain files or absent: a folder or a link in their place is
// nothing the program could move without harm.
bool SwitchRun::arrangementUsable()
{
    for (const NativeString& name : {kActiveName, kParkedName}) {
        const EntryKind kind = m_folder.kindOf(name);
        if (kind != EntryKind::Absent && kind != EntryKind::RegularFile) {
            m_log.write("refused: " + toUtf8(name) + " in " + toUtf8(m_folder.path()) + " is not a plain file");
            return false;
        }
    }
    return true;
}

int SwitchRun::run(const std::vector<NativeString>& arguments)
{
    const Folder::OpenResult opened = m_folder.openOwn();
    if (opened != Folder::OpenResult::Unknown)
        m_log.open(m_folder);
#if OPENGL_SWITCHER_TESTING
    const std::string stopAfter = environmentValue("OPENGL_SWITCHER_TEST_STOP_AFTER_STEP");
    if (!stopAfter.empty())
        m_stopAfterStep = std::atoi(stopAfter.c_str());
    const std::string failStep = environmentValue("OPENGL_SWITCHER_TEST_FAIL_STEP");
    if (!failStep.empty())
        m_failStep = std::atoi(failStep.c_str());
    // Linux follows Windows' rule for a loaded module: a file in use is renamed, never replaced.
    m_refuseReplace = !environmentValue("OPENGL_SWITCHER_TEST_REFUSE_REPLACE").empty();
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
    if (opened == Folder::OpenResult::Unknown) {
        m_log.write("cannot find the program's own directory");
        return ExitOwnDirectoryUnknown;
    }
    const LockResult locked = m_folder.lock(kLockWaitMilliseconds);
    if (locked != LockResult::Locked) {
        const std::string folder = toUtf8(m_folder.path());
        m_log.write(locked == LockResult::Busy           ? "refused: another run is working in " + folder
                    : locked == LockResult::ForeignOwner ? "refused: the lock OpenglSwitcher.lock in " + folder + " belongs to another user"
                                                         : "refused: cannot take the lock OpenglSwitcher.lock in " + folder);
        return ExitFolderBusy;
    }
    if (!recover()) {
        m_log.write("finished with exit code " + std::to_string(ExitJournalUnresolved));
        return ExitJournalUnresolved;
    }

    if (command.hasBadDll && !badDllAccepted(command.badDll))
        return ExitBadDllRefused;
    SourceFile source;
    if (command.hasModule) {
        const int accepted = moduleAccepted(source, command.module);
        if (accepted != ExitSuccess)
            return accepted;
    }
    if (!arrangementUsable())
        return ExitArrangementUnusable;

    const int result = command.hasModule ? installModule(source, command.module) : switchFiles(command.hasBadDll);
    // Only a run that did its work deletes leftovers, so that a refused run leaves every file as it was.
    if (result == ExitSuccess)
        removeLeftovers();
    else
        saveJournal();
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
