/*
 * Reads and raises a release number kept in a small text file of the folder. A record that is
 * absent or cannot be read yields 0, so callers of read() have no failure to handle. raiseTo()
 * compares with read() first, then writes a draft and renames it over the record, counting each as
 * a step.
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

std::uint64_t ReleaseRecord::read() const
{
    std::string text;
    if (!m_folder.exists(kRecordName))
        return 0;
    if (!m_folder.readSmallFile(kRecordName, Platform::kMaxInstalledReleaseBytes, text)) {
        m_log.write("cannot read " + toUtf8(kRecordName) + "; counting the installed release as 0");
        return 0;
    }
    return Platform::parseInstalledRelease(text);
}

bool ReleaseRecord::raiseTo(std::uint64_t release)
{
    // With 7 recorded, asking for 7 or 5 returns true without a write or a step; asking for 0
    // succeeds even when there is no record.
    if (release <= read())
        return true;
    unsigned long error = 0;
    DraftResult result = DraftResult::DraftFailed;
    const std::string text = Platform::formatInstalledRelease(release);
    // The test fault is asked for once, for the draft's step; result then keeps its starting value
    // DraftFailed, which leads into the failure branch.
    if (m_steps.nextFails())
        error = 28; // ENOSPC
    else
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
