#pragma once

#include <string>

namespace Zephra::App::OpenglSwitchResult {

// The outcomes of a switch attempt, reported as the value of "RESULT"; created at load.
extern const std::string SwitchSucceeded;    // "SWITCH_SUCCEEDED"
extern const std::string SwitcherFailed;     // "SWITCHER_FAILED"
extern const std::string CannotRunSwitcher;  // "CANNOT_RUN_SWITCHER"
extern const std::string SwitcherNotFound;   // "SWITCHER_NOT_FOUND"
extern const std::string AppCheckFailed;     // "APP_CHECK_FAILED"
extern const std::string SwitchDeclined;     // "SWITCH_DECLINED"
extern const std::string NoNetwork;          // "NO_NETWORK"
extern const std::string DownloadDeclined;   // "DOWNLOAD_DECLINED"
extern const std::string DownloadFailed;     // "DOWNLOAD_FAILED"
extern const std::string UnpackFailed;       // "UNPACK_FAILED"

extern const std::string EventName;  // "OGL_SWITCH_RESULT"
extern const std::string ResultKey;  // "RESULT"

} // namespace Zephra::App::OpenglSwitchResult
