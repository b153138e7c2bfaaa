#pragma once

namespace OpenglSwitcher {

// One code per way a run can end; the table in README.md lists the same values.
enum ExitCode : int {
    ExitSuccess = 0,
    ExitUsage = 2,
    ExitOwnDirectoryUnknown = 3,
    ExitBadDllRefused = 4,
    ExitModuleRefused = 5,
    ExitModuleUntrusted = 6,
    ExitCopyFailed = 7,
    ExitRenameFailed = 8,
    ExitModuleInOwnFolder = 9,
    ExitArrangementUnusable = 10,
    ExitNotWorkingFolder = 11,
    ExitFolderBusy = 12,
    ExitJournalUnresolved = 13,
    ExitStoppedForTest = 86,
};

} // namespace OpenglSwitcher
