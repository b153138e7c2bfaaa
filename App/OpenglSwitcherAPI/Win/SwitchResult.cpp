/*
 * Gives the switch outcomes, the event name and the result key their text.
 */
#include "SwitchResult.h"

namespace Zephra::App::OpenglSwitchResult {

// A const object at namespace scope has internal linkage unless an earlier declaration says
// extern, so without the header's declarations other units could not link to these strings.
const std::string SwitchSucceeded = "SWITCH_SUCCEEDED";
const std::string SwitcherFailed = "SWITCHER_FAILED";
const std::string CannotRunSwitcher = "CANNOT_RUN_SWITCHER";
const std::string SwitcherNotFound = "SWITCHER_NOT_FOUND";
const std::string AppCheckFailed = "APP_CHECK_FAILED";
const std::string SwitchDeclined = "SWITCH_DECLINED";
const std::string NoNetwork = "NO_NETWORK";
const std::string DownloadDeclined = "DOWNLOAD_DECLINED";
const std::string DownloadFailed = "DOWNLOAD_FAILED";
const std::string UnpackFailed = "UNPACK_FAILED";

const std::string EventName = "OGL_SWITCH_RESULT";
const std::string ResultKey = "RESULT";

} // namespace Zephra::App::OpenglSwitchResult
