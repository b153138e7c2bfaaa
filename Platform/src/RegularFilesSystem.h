#pragma once

// What each system's file layer gives the part of it written once (RegularFiles.cpp).

namespace Zephra::App::Platform {

// Sets errno, or the thread's last error, back to code after a later call replaced it.
void setLastSystemError(unsigned long code);

// True for the code of a create that failed because the name is taken.
bool isNameTakenError(unsigned long code);

} // namespace Zephra::App::Platform
