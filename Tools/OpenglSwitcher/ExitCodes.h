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
    // 11 meant "not started in its own folder"; elevation helpers change the working folder, so
    // the program no longer asks, and the code is not reused.
    ExitFolderBusy = 12,
    ExitJournalUnresolved = 13,
    ExitStartedThroughLink = 14,
    ExitReleaseRecordMalformed = 15,
    ExitStoppedForTest = 86,
};

} // namespace OpenglSwitcher
