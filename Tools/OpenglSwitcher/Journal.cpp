/*
 * Keeps the record of an unfinished replacement and of leftover files, in memory and as a small
 * text file in the folder. Loading parses the file line by line and accepts only names of the
 * program's own patterns. Adding, forgetting, setting and clearing change memory alone, so a save
 * has to follow for the change to outlast the run. Saving rewrites the whole record, or deletes
 * the file once nothing is left to record.
 */
#include "Journal.h"

#include "RunSteps.h"
#include "SwitcherLog.h"
#include "platform/Names.h"

#include <algorithm>
#include <sstream>

namespace OpenglSwitcher {

namespace Names = Zephra::App::Names;

const NativeString kActiveName = fromUtf8(Names::ActiveModule);
const NativeString kParkedName = fromUtf8(Names::ParkedModule);
const NativeString kAsideTag = OSW_TEXT(".old-");
const NativeString kCopyTag = OSW_TEXT(".new-");

namespace {

const NativeString kJournalName = fromUtf8(Names::SwitcherJournal);
const NativeString kJournalDraftName = fromUtf8(Names::SwitcherJournalDraft);

constexpr std::size_t kJournalLimitBytes = 16 * 1024;

} // namespace

bool hasNumberAfter(const NativeString& name, const NativeString& prefix)
{
    // A bare prefix is refused, so at least one digit must follow: with the prefix "x.old-",
    // "x.old-12" passes while "x.old-" and "x.old-1a" do not.
    if (name.size() <= prefix.size() || !sameFileName(name.substr(0, prefix.size()), prefix))
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](auto c) { return c >= '0' && c <= '9'; });
}

bool isProgramName(const NativeString& name)
{
    // Copies exist only under the active name, so the parked name with the copy tag is not
    // accepted.
    return name == kActiveName || name == kParkedName || hasNumberAfter(name, kActiveName + kAsideTag)
        || hasNumberAfter(name, kParkedName + kAsideTag) || hasNumberAfter(name, kActiveName + kCopyTag);
}

bool Journal::load()
{
    std::string text;
    if (!m_folder.exists(kJournalName))
        return true;
    // m_onDisk is still false here, so after this failure a save with nothing to record leaves the
    // unread file where it is.
    if (!m_folder.readSmallFile(kJournalName, kJournalLimitBytes, text)) {
        m_log.write("cannot read the journal " + toUtf8(kJournalName));
        return false;
    }
    m_onDisk = true;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        take(line);
    return true;
}

// "leftover <name>" and "replace <target> <aside> <incoming>"; a moved-aside name is taken only
// as the target's own.
void Journal::take(const std::string& line)
{
    std::istringstream words(line);
    std::string kind, first, second, third, extra;
    // Words the line lacks stay empty, and extra catches one too many; the tests below rely on
    // both.
    words >> kind >> first >> second >> third >> extra;
    const NativeString a = fromUtf8(first), b = fromUtf8(second), c = fromUtf8(third);
    // The two module names themselves are refused, since a leftover is a file to be deleted.
    if (kind == "leftover" && isProgramName(a) && a != kActiveName && a != kParkedName && second.empty()) {
        addLeftover(a);
    } else if (kind == "replace" && !m_pending && (a == kActiveName || a == kParkedName) && hasNumberAfter(b, a + kAsideTag)
               && isProgramName(c) && c != a && extra.empty()) {
        // A second replace line is refused because m_pending is already set. With the active name
        // as target, its ".old-3" as aside and the parked name as incoming, the line is accepted.
        m_pending = PendingReplace{a, b, c};
    } else {
        m_log.write("ignored journal line: " + line);
    }
}

void Journal::removeDraft()
{
    // A draft that cannot be removed is not reported; the error is dropped.
    unsigned long ignored = 0;
    if (m_folder.exists(kJournalDraftName))
        m_folder.remove(kJournalDraftName, ignored);
}

// The journal is replaced in one rename, so a stop leaves the previous record or the new one.
bool Journal::save()
{
    unsigned long error = 0;
    if (!m_pending && m_leftovers.empty()) {
        // With no file on disk there is nothing to delete, and no step is counted.
        if (!m_onDisk)
            return true;
        if (!m_folder.remove(kJournalName, error)) {
            m_log.write("cannot remove the journal (error " + std::to_string(error) + ")");
            return false;
        }
        m_onDisk = false;
        m_steps.done("removed the journal");
        return true;
    }
    std::string text;
    if (m_pending)
        text += "replace " + toUtf8(m_pending->target) + " " + toUtf8(m_pending->aside) + " " + toUtf8(m_pending->incoming) + "\n";
    for (const NativeString& name : m_leftovers)
        text += "leftover " + toUtf8(name) + "\n";
    // Starts as a failure, so that when a test fault is set the write is skipped and reported like
    // a real one.
    DraftResult result = DraftResult::DraftFailed;
    error = m_steps.nextWriteFault();
    if (error == 0)
        result = writeByDraft(m_folder, kJournalName, kJournalDraftName, text, error, [this] { m_steps.done("wrote the journal draft"); });
    if (result == DraftResult::DraftFailed) {
        m_log.write("cannot write the journal (error " + std::to_string(error) + ")");
        return false;
    }
    if (result == DraftResult::RenameFailed) {
        m_log.write("cannot put the journal in place (error " + std::to_string(error) + ")");
        return false;
    }
    m_onDisk = true;
    // The text holds at least one line here, so dropping its final newline cannot underflow.
    m_steps.done("journal: " + text.substr(0, text.size() - 1));
    return true;
}

void Journal::addLeftover(const NativeString& name)
{
    // Each name is held once, in the order it was first added.
    if (std::find(m_leftovers.begin(), m_leftovers.end(), name) == m_leftovers.end())
        m_leftovers.push_back(name);
}

void Journal::forgetLeftover(const NativeString& name)
{
    m_leftovers.erase(std::remove(m_leftovers.begin(), m_leftovers.end(), name), m_leftovers.end());
}

NativeString Journal::freeName(const NativeString& baseName, const NativeString& tag) const
{
    // Names in the journal are skipped even if their files are gone: with ".old-1" in the folder
    // and ".old-2" in the journal the result is ".old-3". Nothing is reserved, so a second call
    // before the name is used returns the same one.
    for (unsigned long n = 1;; ++n) {
        const NativeString candidate = baseName + tag + fromUtf8(std::to_string(n));
        if (!m_folder.exists(candidate) && std::find(m_leftovers.begin(), m_leftovers.end(), candidate) == m_leftovers.end())
            return candidate;
    }
}

} // namespace OpenglSwitcher
