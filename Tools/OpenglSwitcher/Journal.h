#pragma once

#include "SwitcherFiles.h"

#include <optional>
#include <string>
#include <vector>

namespace OpenglSwitcher {

class RunSteps;
class SwitcherLog;

// The two module names, and the tags of the names the program makes from them: a module moved
// aside ("<module>.old-<n>") and a copy being brought in ("opengl32.dll.new-<n>"), n decimal.
extern const NativeString kActiveName;
extern const NativeString kParkedName;
extern const NativeString kAsideTag;
extern const NativeString kCopyTag;

// Whether name is prefix followed by a decimal number and nothing else.
bool hasNumberAfter(const NativeString& name, const NativeString& prefix);

// The only names the journal may hold, so that it can never name anything else to delete.
bool isProgramName(const NativeString& name);

// A replacement that a loaded module forced into two renames: target moved to aside, then
// incoming renamed to target. Between the two the folder has neither arrangement.
struct PendingReplace
{
    NativeString target;
    NativeString aside;
    NativeString incoming;
};

// "OpenglSwitcher.journal" beside the program: what a run leaves for the next one. Leftovers are
// files moved aside or copies that could not be deleted yet; the pending replacement, at most one,
// is the window between the two renames of a replacement.
class Journal
{
public:
    Journal(Folder& folder, SwitcherLog& log, RunSteps& steps) : m_folder(folder), m_log(log), m_steps(steps) {}
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Takes in the journal a run left, if any; a line that is not one the program writes, with its
    // own names, is logged and ignored. False when a journal is there but cannot be read.
    bool load();
    // Removes a draft that a run stopped before putting it in place.
    void removeDraft();
    // Puts the record as it is now in place in one rename (each write and the rename is a step),
    // or removes the journal once it records nothing.
    bool save();

    const std::vector<NativeString>& leftovers() const { return m_leftovers; }
    void addLeftover(const NativeString& name);
    void forgetLeftover(const NativeString& name);

    const std::optional<PendingReplace>& pending() const { return m_pending; }
    void setPending(const PendingReplace& pending) { m_pending = pending; }
    void clearPending() { m_pending.reset(); }

    // baseName + tag + <n> for the first n that names nothing in the folder or in the journal.
    NativeString freeName(const NativeString& baseName, const NativeString& tag) const;

private:
    void take(const std::string& line);

    Folder& m_folder;
    SwitcherLog& m_log;
    RunSteps& m_steps;
    std::vector<NativeString> m_leftovers;
    std::optional<PendingReplace> m_pending;
    bool m_onDisk = false;
};

} // namespace OpenglSwitcher
