// Makes context creation misbehave the way broken drivers do, loaded into a process with
// LD_PRELOAD: glXCreateContextAttribsARB, glXCreateNewContext and glXCreateContext crash (SIGSEGV)
// or hang when OSA_FAULTY_GL says "crash" or "hang". Windows, visuals and everything else stay
// Mesa's, so the dialogs of a start still show. A process whose program name is listed in
// OSA_FAULTY_GL_SPARES gets the real calls, and so does software rendering (LIBGL_ALWAYS_SOFTWARE,
// which the software module sets), since it does not go through the faulty hardware driver.
#include <dlfcn.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Function = void (*)();
using GetProcAddress = Function (*)(const unsigned char*);
using CreateContextAttribs = void* (*)(void*, void*, void*, int, const int*);
using CreateNewContext = void* (*)(void*, void*, int, void*, int);
using CreateContext = void* (*)(void*, void*, void*, int);

std::string programName()
{
    char path[4096];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    path[length] = '\0';
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool spared()
{
    const char* spares = std::getenv("OSA_FAULTY_GL_SPARES");
    const std::string list = std::string(",") + (spares ? spares : "") + ",";
    return list.find("," + programName() + ",") != std::string::npos;
}

void misbehave()
{
    const char* fault = std::getenv("OSA_FAULTY_GL");
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (!fault || spared() || (software && std::strcmp(software, "1") == 0))
        return;
    if (std::strcmp(fault, "crash") == 0)
        std::raise(SIGSEGV);
    if (std::strcmp(fault, "hang") == 0) {
        for (;;)
            ::pause();
    }
}

template <typename T>
T next(const char* name)
{
    return reinterpret_cast<T>(::dlsym(RTLD_NEXT, name));
}

void* createContextAttribs(void* display, void* config, void* share, int direct, const int* attributes)
{
    misbehave();
    static const auto real = reinterpret_cast<CreateContextAttribs>(
        next<GetProcAddress>("glXGetProcAddressARB")(reinterpret_cast<const unsigned char*>("glXCreateContextAttribsARB")));
    return real ? real(display, config, share, direct, attributes) : nullptr;
}

Function resolve(const char* via, const unsigned char* name)
{
    if (name && std::strcmp(reinterpret_cast<const char*>(name), "glXCreateContextAttribsARB") == 0)
        return reinterpret_cast<Function>(&createContextAttribs);
    const auto real = next<GetProcAddress>(via);
    return real ? real(name) : nullptr;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) Function glXGetProcAddressARB(const unsigned char* name)
{
    return resolve("glXGetProcAddressARB", name);
}

__attribute__((visibility("default"))) Function glXGetProcAddress(const unsigned char* name)
{
    return resolve("glXGetProcAddress", name);
}

__attribute__((visibility("default"))) void* glXCreateNewContext(void* display, void* config, int type, void* share, int direct)
{
    misbehave();
    static const auto real = next<CreateNewContext>("glXCreateNewContext");
    return real ? real(display, config, type, share, direct) : nullptr;
}

__attribute__((visibility("default"))) void* glXCreateContext(void* display, void* visual, void* share, int direct)
{
    misbehave();
    static const auto real = next<CreateContext>("glXCreateContext");
    return real ? real(display, visual, share, direct) : nullptr;
}

} // extern "C"
