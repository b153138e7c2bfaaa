/*
 * Keeps a release number that raiseTo can only increase, stored in one small file. The number is
 * read from the file on each call and not cached, and a higher one is written to a draft that is
 * then renamed into place.
 */
#include "ReleaseRecord.h"

#include "platform/ModuleStatement.h"
#include "platform/Names.h"

namespace OpenglSwitcher {

namespace {

namespace Platform = Zephra::App::Platform;

const NativeString kRecordName = fromUtf8(Zephra::App::Names::InstalledRelease);
const NativeString kRecordDraftName = fromUtf8(Zephra::App::Names::InstalledReleaseDraft);

} // namespace

std::optional<std::uint64_t> ReleaseRecord::read() const
{
    std::string text;
    // Only a name that is truly absent counts as 0. A link or folder there goes on to the read, so
    // that it cannot pass for a missing record and drop the floor.
    if (m_folder.kindOf(kRecordName) == EntryKind::Absent)
        return 0;
    if (!m_folder.readSmallFile(kRecordName, Platform::kMaxInstalledReleaseBytes, text)) {
        m_log.write("cannot read " + toUtf8(kRecordName) + " as a plain file of at most "
                    + std::to_string(Platform::kMaxInstalledReleaseBytes) + " bytes");
        return std::nullopt;
    }
    return Platform::parseReleaseRecord(text);
}

bool ReleaseRecord::raiseTo(std::uint64_t release)
{
    const std::optional<std::uint64_t> recorded = read();
    // A record that is not well formed is never replaced: it could hide a higher floor.
    if (!recorded)
        return false;
    // An equal or lower release succeeds without a write or a step: with 7 recorded, raising to 5
    // returns true and leaves 7.
    if (release <= *recorded)
        return true;
    // Asked before writing, because the fault is looked up by the number of the next step. A
    // nonzero code skips the write and is the one logged below.
    unsigned long error = m_steps.nextWriteFault();
    DraftResult result = DraftResult::DraftFailed;
    const std::string text = Platform::formatInstalledRelease(release);
    if (error == 0)
        result = writeByDraft(m_folder, kRecordName, kRecordDraftName, text, error,
                              [this] { m_steps.done("wrote the release record draft"); });
    if (result != DraftResult::Replaced) {
        m_log.write("cannot record release " + std::to_string(release) + " in " + toUtf8(kRecordName) + " (error "
                    + std::to_string(error) + ")");
        return false;
    }
    m_steps.done("release record: release " + std::to_string(release));
    return true;
}

void ReleaseRecord::removeDraft()
{
    unsigned long ignored = 0;
    if (m_folder.exists(kRecordDraftName))
        m_folder.remove(kRecordDraftName, ignored);
}

} // namespace OpenglSwitcher
