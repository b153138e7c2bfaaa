#include "Switcher.h"

#include "ExitCodes.h"
#include "Journal.h"
#include "OpenglSwitcherConfig.h"
#include "ReleaseRecord.h"
#include "RunSteps.h"
#include "SwitchCommand.h"
#include "SwitcherLog.h"
#include "TrustedDigests.h"
#include "platform/ModuleStatement.h"
#include "platform/Names.h"

#include <algorithm>
#include <optional>
#include <string>

namespace OpenglSwitcher {

namespace {

// Long enough for a run that is flushing a large module, short enough for a host that waits.
constexpr int kLockWaitMilliseconds = 5000;

class SwitchRun
{
public:
    int run(const NativeString& startedAs, const std::vector<NativeString>& arguments);

private:
    void removeNow(const NativeString& name);
    bool startedInOwnFolder(const NativeString& startedAs);
    bool makesSoftwareActive(const SwitchCommand& command) const;
    bool recover();
    void removeLeftovers();

    bool rename(const NativeString& from, const NativeString& to, bool replaceExisting);
    bool moveAsideAndForget(const NativeString& name);
    bool replaceInto(const NativeString& from, const NativeString& to);

    int installModule(SourceFile& source, const NativeString& path);
    void openStatement(const SourceFile& module, const NativeString& modulePath);
    int switchFiles(bool badActive);
    bool badDllAccepted(const NativeString& path);
    int moduleAccepted(SourceFile& source, const NativeString& path);
    bool arrangementUsable();

    Folder m_folder;
    SwitcherLog m_log;
    RunSteps m_steps{m_log};
    Journal m_journal{m_folder, m_log, m_steps};
    ReleaseRecord m_release{m_folder, m_log, m_steps};
    // The maker's statement the library left beside the module, read through one handle.
    SourceFile m_statementFile;
    std::optional<std::string> m_statement;
};

// A copy that will not be used goes at once: it must not stay readable in the folder.
void SwitchRun::removeNow(const NativeString& name)
{
    unsigned long error = 0;
    if (m_folder.exists(name) && !m_folder.remove(name, error)) {
        m_log.write("kept " + toUtf8(name) + " for a later run (error " + std::to_string(error) + ")");
        return;
    }
    m_journal.forgetLeftover(name);
}

// An interrupted replacement is finished when its incoming file is still there, and undone
// otherwise; either way the folder holds a whole arrangement again before anything else is done.
bool SwitchRun::recover()
{
    if (!m_journal.load())
        return false;
    m_journal.removeDraft();
    m_release.removeDraft();
    if (!m_journal.pending())
        return true;
    const PendingReplace pending = *m_journal.pending();
    const bool done = m_folder.exists(pending.target) || !m_folder.exists(pending.aside);
    // A copy being brought in is put in place only with the trusted bytes, as a fresh install is:
    // the file may have been changed since the interrupted run checked it. Its statement is gone
    // with that run, so only a listed digest finishes it; a signed copy is undone.
    const bool incomingTrusted = !hasNumberAfter(pending.incoming, kActiveName + kCopyTag)
                                 || isTrusted(m_folder.sha256Of(pending.incoming));
    if (done) {
        m_log.write("the interrupted switch of " + toUtf8(pending.target) + " had ended; nothing to repair");
    } else if (m_folder.exists(pending.incoming) && !incomingTrusted) {
        m_log.write("refused " + toUtf8(pending.incoming) + ": its SHA-256 is not trusted; putting the old "
                    + toUtf8(pending.target) + " back");
        if (!rename(pending.aside, pending.target, false))
            return false;
        m_log.write("repaired: put the old " + toUtf8(pending.target) + " back");
    } else if (m_folder.exists(pending.incoming)) {
        unsigned long error = 0;
        if (hasNumberAfter(pending.incoming, kActiveName + kCopyTag) && !m_folder.makeReadable(pending.incoming, error)) {
            m_log.write("cannot make " + toUtf8(pending.incoming) + " readable (error " + std::to_string(error) + ")");
            return false;
        }
        if (!rename(pending.incoming, pending.target, false))
            return false;
        m_log.write("repaired: finished the interrupted switch of " + toUtf8(pending.target));
    } else {
        if (!rename(pending.aside, pending.target, false))
            return false;
        m_log.write("repaired: put the old " + toUtf8(pending.target) + " back");
    }
    m_journal.clearPending();
    m_journal.addLeftover(pending.aside);
    if (pending.incoming != kActiveName && pending.incoming != kParkedName)
        m_journal.addLeftover(pending.incoming);
    return m_journal.save();
}

// Only names the journal holds are deleted; one that cannot go yet (a loaded module) stays in it.
void SwitchRun::removeLeftovers()
{
    const std::vector<NativeString> leftovers = m_journal.leftovers();
    for (const NativeString& name : leftovers) {
        unsigned long error = 0;
        if (!m_folder.exists(name)) {
            m_journal.forgetLeftover(name);
        } else if (m_folder.kindOf(name) == EntryKind::RegularFile && m_folder.remove(name, error)) {
            m_journal.forgetLeftover(name);
            m_steps.done("removed " + toUtf8(name));
        } else {
            m_log.write("kept " + toUtf8(name) + " for a later run (error " + std::to_string(error) + ")");
        }
    }
    m_journal.save();
}

bool SwitchRun::rename(const NativeString& from, const NativeString& to, bool replaceExisting)
{
    unsigned long error = m_steps.nextRenameFault(replaceExisting);
    const bool renamed = error == 0 && m_folder.rename(from, to, replaceExisting, error);
    if (renamed) {
        m_steps.done("renamed " + toUtf8(from) + " to " + toUtf8(to));
        return true;
    }
    m_log.write("cannot rename " + toUtf8(from) + " to " + toUtf8(to) + " (error " + std::to_string(error) + ")");
    return false;
}

bool SwitchRun::moveAsideAndForget(const NativeString& name)
{
    const NativeString aside = m_journal.freeName(name, kAsideTag);
    m_journal.addLeftover(aside);
    return m_journal.save() && rename(name, aside, false);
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
    const NativeString aside = m_journal.freeName(to, kAsideTag);
    m_journal.setPending(PendingReplace{to, aside, from});
    if (!m_journal.save()) {
        m_journal.clearPending();
        return false;
    }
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
    m_journal.clearPending();
    if (!replaced) {
        m_journal.save();
        return false;
    }
    // The files are switched now; a journal that still names the window only makes the next run
    // see that the switch had ended and clear what was left aside.
    m_journal.addLeftover(aside);
    if (!m_journal.save())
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
    const NativeString copy = m_journal.freeName(kActiveName, kCopyTag);
    m_journal.addLeftover(copy);
    if (!m_journal.save())
        return ExitCopyFailed;
    unsigned long error = 0;
    std::int64_t copiedBytes = 0;
    const CopyResult copied = m_folder.copyIn(source, copy, OPENGL_SWITCHER_MAX_MODULE_BYTES, error, &copiedBytes);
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
    m_steps.done("copied " + toUtf8(path) + " to " + toUtf8(copy));

    // Only the copy is trusted, never the source: another process may change it after this point.
    const std::string digest = m_folder.sha256Of(copy);
    const std::uint64_t installedRelease = m_release.read().value_or(0);
    const ModuleVerdict verdict = judgeModule(digest, static_cast<std::uint64_t>(copiedBytes), m_statement, installedRelease);
    if (!verdict.trusted) {
        m_log.write("refused module " + toUtf8(path) + ": " + verdict.refusal);
        removeNow(copy);
        return ExitModuleUntrusted;
    }
    m_log.write("module " + toUtf8(path) + " verified, SHA-256 " + digest + ", release " + std::to_string(verdict.release));

    // The record is the floor that older signed releases are held to, so it is raised before the
    // module goes in and never lowered: not by a module trusted by its digest alone, nor by an
    // older statement. A floor raised for a module that then failed to go in only refuses more.
    if (!m_release.raiseTo(std::max(installedRelease, verdict.release))) {
        removeNow(copy);
        return ExitCopyFailed;
    }
    // Verified and about to go in: from here on the copy is the trusted module, which every user's
    // programs load. Until now it was readable by its owner alone.
    if (!m_folder.makeReadable(copy, error)) {
        m_log.write("cannot make " + toUtf8(copy) + " readable (error " + std::to_string(error) + ")");
        removeNow(copy);
        return ExitCopyFailed;
    }
    if (!replaceInto(copy, kActiveName)) {
        if (!m_journal.pending())
            removeNow(copy);
        return ExitRenameFailed;
    }
    // The module is ours now; its source is removed only while it still holds the trusted bytes,
    // and its statement with it.
    if (source.sha256() == digest) {
        if (source.removeOpened(error))
            m_log.write("removed " + toUtf8(path));
        else
            m_log.write("kept " + toUtf8(path) + " (error " + std::to_string(error) + ")");
        if (verdict.statementForTheseBytes && !m_statementFile.removeOpened(error))
            m_log.write("kept its statement (error " + std::to_string(error) + ")");
    }
    return ExitSuccess;
}

// The statement is optional: without one only the digest list can make the module trusted. It
// counts only from the module's own folder, the one the module was opened in.
void SwitchRun::openStatement(const SourceFile& module, const NativeString& modulePath)
{
    const NativeString path = modulePath + fromUtf8(Zephra::App::Names::StatementSuffix);
    std::string reason;
    if (!m_statementFile.open(path, reason)) {
        m_log.write("no statement beside the module: " + reason);
        return;
    }
    if (!(m_statementFile.folderIdentity() == module.folderIdentity())) {
        m_log.write("ignored the statement " + toUtf8(path) + ": it is not in the module's folder");
        return;
    }
    // One over the cap, or unreadable, stays empty: an empty statement is refused by its check.
    std::string text;
    readAllCapped(m_statementFile, Zephra::App::Platform::kMaxStatementBytes, text);
    m_statement = text;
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

// The library starts the program by its path in the application folder. Reached through a link
// that lies elsewhere, the program would work on the folder it really lies in and report a switch
// the library's folder never saw: such a start is refused. A folder on the way that is a link still
// names the same folder. A start by a bare name (found on the search path) names no folder.
bool SwitchRun::startedInOwnFolder(const NativeString& startedAs)
{
    NativeString folder, name;
#if defined(_WIN32)
    const bool namesFolder = startedAs.size() > 2 && startedAs[1] == L':' && splitPath(startedAs, folder, name);
#else
    const bool namesFolder = splitPath(startedAs, folder, name);
#endif
    if (!namesFolder || isFolder(folder, m_folder.identity()))
        return true;
    m_log.write("refused: started as " + toUtf8(startedAs) + ", which does not lie in the program's own folder "
                + toUtf8(m_folder.path()));
    return false;
}

// What would make a software module active needs the release record; a switch to the system's
// implementation does not.
bool SwitchRun::makesSoftwareActive(const SwitchCommand& command) const
{
    const bool hasActive = m_folder.exists(kActiveName);
    const bool hasParked = m_folder.exists(kParkedName);
    return command.hasModule || (!hasActive && hasParked) || (command.hasBadDll && hasActive && hasParked);
}

int SwitchRun::run(const NativeString& startedAs, const std::vector<NativeString>& arguments)
{
    const Folder::OpenResult opened = m_folder.openOwn();
    if (opened != Folder::OpenResult::Unknown)
        m_log.open(m_folder);
    m_steps.readTestFaults();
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
    if (!startedInOwnFolder(startedAs))
        return ExitStartedThroughLink;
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
    // What earlier runs left (a killed run's copy above all) goes before this run needs the room,
    // whether or not this run then does its work.
    removeLeftovers();

    if (command.hasBadDll && !badDllAccepted(command.badDll))
        return ExitBadDllRefused;
    SourceFile source;
    if (command.hasModule) {
        const int accepted = moduleAccepted(source, command.module);
        if (accepted != ExitSuccess)
            return accepted;
        openStatement(source, command.module);
    }
    if (!arrangementUsable())
        return ExitArrangementUnusable;
    // A record that is there but not one this program wrote says nothing about the floor: nothing
    // that would make a software module active goes ahead, and the record is left as it is.
    if (makesSoftwareActive(command) && !m_release.read()) {
        m_log.write("ERROR: the release record OpenglSwitcher.release in " + toUtf8(m_folder.path())
                    + " is not well formed; no software module is made active (removing the record resets the floor)");
        return ExitReleaseRecordMalformed;
    }

    const int result = command.hasModule ? installModule(source, command.module) : switchFiles(command.hasBadDll);
    // What this run set aside itself goes once its work is done; a refused run has made nothing.
    if (result == ExitSuccess)
        removeLeftovers();
    else
        m_journal.save();
    m_log.write("finished with exit code " + std::to_string(result));
    return result;
}

} // namespace

int runSwitcher(const NativeString& startedAs, const std::vector<NativeString>& arguments)
{
    SwitchRun run;
    return run.run(startedAs, arguments);
}

} // namespace OpenglSwitcher
