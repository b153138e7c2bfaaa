/*
 * Looks for an opengl32.dll beside the running executable and loads it into the process, leaving a
 * sentence about the outcome in message on each path. On Windows only the message is set.
 */
#include "SoftwareModulePreload.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::string preloadSoftwareModule(std::string& message)
{
#ifdef _WIN32
    message = "the Windows loader takes opengl32.dll from the application folder";
    return {};
#else
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) {
        message = "cannot tell the application folder";
        return {};
    }
    // readlink adds no terminating zero, so the returned length sets where the string ends.
    std::string path(self, static_cast<size_t>(length));
    path = path.substr(0, path.rfind('/') + 1) + "opengl32.dll";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        message = "no opengl32.dll next to the executable: the system OpenGL is used";
        return {};
    }
    // RTLD_GLOBAL offers the module's symbols to libraries loaded later; the handle is not kept,
    // so the module stays loaded.
    if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL)) {
        const char* error = dlerror();
        message = std::string("opengl32.dll is there but does not load: ") + (error ? error : "unknown error");
        return {};
    }
    message = "loaded the software OpenGL module " + path;
    return path;
#endif
}
