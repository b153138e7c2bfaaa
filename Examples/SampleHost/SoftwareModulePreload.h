#pragma once

#include <string>

// On Windows the loader picks up "opengl32.dll" from the executable's folder by itself. Elsewhere
// the host does it: the module is loaded by its full path before any GL use, so that the process
// really runs on it and the library sees it loaded. Returns the path loaded, or an empty string.
std::string preloadSoftwareModule(std::string& message);
