/*
 * Loads the software OpenGL module lying beside the executable, for use before QApplication
 * exists, and returns its path. Off Windows an empty result means that nothing was loaded, and the
 * message says why; on Windows it is always empty, as the system loader does the work. The message
 * pointer may be null.
 */
#include <OpenglSwitcherAPI/HostServices.h>

#include "platform/Names.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace Zephra::App {

std::string LoadSoftwareModule(std::string* message)
{
    std::string said;
    std::string loaded;
#ifdef _WIN32
    said = "the Windows loader takes opengl32.dll from the application folder";
#else
    // Before QApplication there is no QCoreApplication::applicationDirPath; the kernel knows the path.
    char self[PATH_MAX];
    // readlink adds no terminating NUL, so the returned length is what bounds the string built
    // below.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        said = "cannot tell the application folder";
    } else {
        std::string path(self, static_cast<size_t>(length));
        // Keeps everything up to the last slash: "/opt/app/run" becomes "/opt/app/" before the
        // module name is added.
        path = path.substr(0, path.rfind('/') + 1) + Names::ActiveModule;
        struct stat info {};
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            said = "no opengl32.dll next to the executable: the system OpenGL is used";
        } else if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
            // dlerror clears the error it returns, so it is called once and its result kept.
            const char* error = dlerror();
            said = std::string("opengl32.dll is there but does not load: ") + (error ? error : "unknown error");
        } else {
            said = "loaded the software OpenGL module " + path;
            loaded = path;
        }
    }
#endif
    if (message)
        *message = said;
    return loaded;
}

} // namespace Zephra::App
