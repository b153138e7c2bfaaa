#include "SwitchingPart.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <mutex>
#include <string>

namespace Zephra::App {

namespace {

std::mutex g_partMutex;
const SwitchingPart* g_part = nullptr;  // guarded by g_partMutex

using Entry = const SwitchingPart* (*)();

// The part is taken from this library's own folder by its full path and never searched for, so
// no other folder on a search path can put its own file in its place.
#ifdef _WIN32

const wchar_t kPartFileName[] = L"OpenglSwitcherAPISwitching.dll";

QString loadPart(Entry& entry)
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&switchingPart), &self))
        return QStringLiteral("the library's own file is unknown (error %1)").arg(GetLastError());
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return QStringLiteral("the library's own file is unknown (error %1)").arg(GetLastError());
    path.resize(length);
    path.resize(path.find_last_of(L"\\/") + 1);
    path += kPartFileName;
    // Its own dependencies are looked for beside it first, as the library's were.
    HMODULE part = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!part)
        return QStringLiteral("%1 could not be loaded (error %2)").arg(QString::fromStdWString(path)).arg(GetLastError());
    entry = reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(part, "osaSwitchingPart")));
    if (!entry) {
        FreeLibrary(part);
        return QStringLiteral("%1 has no entry point").arg(QString::fromStdWString(path));
    }
    return {};
}

#else

const char kPartFileName[] = "libOpenglSwitcherAPISwitching.so";

QString loadPart(Entry& entry)
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&switchingPart), &self) == 0 || !self.dli_fname)
        return QStringLiteral("the library's own file is unknown");
    std::string path = self.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1)) + kPartFileName;
    // Local: its objects stay out of the process's global scope, where every later lookup would
    // pass them. Lazy: of the thousands of functions its network stack imports, a fetch calls few,
    // and binding them all up front takes longer than the loading itself. The part is linked with
    // every symbol defined, so nothing can be missing later.
    void* part = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!part)
        return QString::fromLocal8Bit(dlerror());
    entry = reinterpret_cast<Entry>(dlsym(part, "osaSwitchingPart"));
    if (!entry) {
        dlclose(part);
        return QStringLiteral("%1 has no entry point").arg(QString::fromLocal8Bit(path.c_str()));
    }
    return {};
}

#endif

} // namespace

const SwitchingPart* switchingPart(QString* failure)
{
    // The list fetch loads it on its own thread while the GUI thread may ask for a switcher.
    const std::lock_guard<std::mutex> lock(g_partMutex);
    if (g_part)
        return g_part;
    Entry entry = nullptr;
    QString why = loadPart(entry);
    // A part that does not match is kept loaded: objects of its Qt plugins or static data may
    // already be registered with the process.
    const SwitchingPart* part = why.isEmpty() ? entry() : nullptr;
    if (why.isEmpty() && (!part || part->revision != kSwitchingPartRevision))
        why = QStringLiteral("the switching part beside the library belongs to another build of it");
    if (!why.isEmpty()) {
        if (failure)
            *failure = why;
        return nullptr;
    }
    g_part = part;
    return g_part;
}

} // namespace Zephra::App
