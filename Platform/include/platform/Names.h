#pragma once

// The names that the library, its companions, the switcher program, hosts and support rely on: the
// files beside the host's executable and in the user's folders, the archive and its member, and the
// settings keys. One vocabulary for all of them: the active module is the "opengl32.dll" beside the
// executable (the software implementation in use, or about to be), the parked module is one that a
// switch set aside, and the downloaded module is the one the intake unpacks from the archive. None
// of these changes once released.

namespace Zephra::App::Names {

// Beside the host's executable.
inline constexpr char ActiveModule[] = "opengl32.dll";
// Also the archive's member: the module is parked under the name it comes in.
inline constexpr char ParkedModule[] = "opengl32software.dll";
inline constexpr char SwitcherProgram[] = "OpenglSwitcher.exe";
inline constexpr char ProbeProgram[] = "OpenglProbe.exe";
inline constexpr char SwitcherJournal[] = "OpenglSwitcher.journal";
inline constexpr char SwitcherJournalDraft[] = "OpenglSwitcher.journal.new";
inline constexpr char SwitcherLock[] = "OpenglSwitcher.lock";
inline constexpr char SwitcherLog[] = "OpenglSwitcher.log";
// The highest release of a software module the switcher program installed there.
inline constexpr char InstalledRelease[] = "OpenglSwitcher.release";
inline constexpr char InstalledReleaseDraft[] = "OpenglSwitcher.release.new";

// On the download server, below "<server>/dl/support/", and in the private download folder.
inline constexpr char DevicesListPath[] = "/dl/support/DevicesList";
inline constexpr char ArchivePath[] = "/dl/support/opengl32software_win64.zip";
inline constexpr char Archive[] = "opengl32software_win64.zip";
// Where the intake unpacks the member, beside the archive.
inline constexpr char DownloadedModule[] = "opengl32software_win64.dll";
// The maker's signed statement about the member, beside it in the archive; once unpacked it lies
// beside the downloaded module under the module's name and this suffix.
inline constexpr char StatementMember[] = "opengl32software.dll.sig";
inline constexpr char StatementSuffix[] = ".sig";

// In the user's data folder.
inline constexpr char DevicesList[] = "DevicesList";
inline constexpr char DevicesListValidators[] = "DevicesList.validators";
inline constexpr char ProbeMarker[] = "OpenglProbe.marker";
inline constexpr char CheckRecord[] = "OpenglCheck.json";

// In the host's settings.
inline constexpr char FailureCountKey[] = "openglFailureCount";
inline constexpr char ShowSwitchDescriptionKey[] = "showSwitchDescription";

} // namespace Zephra::App::Names
