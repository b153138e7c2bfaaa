#include "LibraryParts.h"

#include "OpenglSwitcherConfig.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace Zephra::App {

namespace {

// A part's entry point as the loader hands it out.
using AnyEntry = void (*)();

// Loads the named part from this library's own folder by its full path, never searching for it,
// so that no other folder on a search path can put its own file in its place. Gives the reason
// when it cannot.
#ifdef _WIN32

QString loadPart(const wchar_t* fileName, const char* entryName, AnyEntry& entry, QString& shownPath)
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&loadPart), &self))
        return QStringLiteral("the library's own file is unknown (error %1)").arg(GetLastError());
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return QStringLiteral("the library's own file is unknown (error %1)").arg(GetLastError());
    path.resize(length);
    path.resize(path.find_last_of(L"\\/") + 1);
    path += fileName;
    shownPath = QString::fromStdWString(path);
    // Its own dependencies are looked for beside it first, as the library's were. A damaged file
    // fails with its error code, not with a message box of the system's in the middle of a start.
    DWORD previousMode = 0;
    const bool modeSet = SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE part = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = GetLastError();
    if (modeSet)
        SetThreadErrorMode(previousMode, nullptr);
    if (!part)
        return QStringLiteral("%1 could not be loaded (error %2)").arg(QString::fromStdWString(path)).arg(error);
    entry = reinterpret_cast<AnyEntry>(GetProcAddress(part, entryName));
    if (!entry) {
        FreeLibrary(part);
        return QStringLiteral("%1 has no entry point").arg(QString::fromStdWString(path));
    }
    return {};
}

#define OSA_PART_FILE(name) L"" name ".dll"

#else

// This library's folder as a full path, taken when it is loaded: the loader may have been given
// a relative one, which a later change of the working directory would point elsewhere. Empty when
// it cannot be told.
std::string ownFolder()
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&ownFolder), &self) == 0 || !self.dli_fname)
        return {};
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(self.dli_fname, nullptr), &std::free);
    if (!resolved)
        return {};
    std::string path = resolved.get();
    return path.substr(0, path.rfind('/') + 1);
}

const std::string g_ownFolder = ownFolder();

QString loadPart(const char* fileName, const char* entryName, AnyEntry& entry, QString& shownPath)
{
    if (g_ownFolder.empty())
        return QStringLiteral("the library's own folder is unknown");
    const std::string path = g_ownFolder + fileName;
    shownPath = QString::fromLocal8Bit(path.c_str());
    // Local: its objects stay out of the process's global scope, where every later lookup would
    // pass them. Lazy: of the thousands of functions its network stack imports, a fetch calls few,
    // and binding them all up front takes longer than the loading itself. The parts are linked with
    // every symbol defined, so nothing can be missing later.
    void* part = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!part)
        return QString::fromLocal8Bit(dlerror());
    entry = reinterpret_cast<AnyEntry>(dlsym(part, entryName));
    if (!entry) {
        dlclose(part);
        return QStringLiteral("%1 has no entry point").arg(QString::fromLocal8Bit(path.c_str()));
    }
    return {};
}

// With the library's major version, as the library's own file name has it, so that two major
// versions installed side by side each load their own.
#define OSA_PART_FILE(name) "lib" name ".so." OPENGL_SWITCHER_VERSION_MAJOR

#endif

// One part: loaded once, by the first caller that finds it; the list fetch loads its part on its
// own thread while the GUI thread may ask for the other.
template <typename Part>
class PartSlot
{
public:
    template <typename FileName>
    const Part* get(const FileName* fileName, const char* entryName, QString* failure)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_part)
            return m_part;
        AnyEntry entry = nullptr;
        QString path;
        QString why = loadPart(fileName, entryName, entry, path);
        // A part that does not match is kept loaded: its static data may already be registered
        // with Qt or the C++ runtime.
        const Part* part = why.isEmpty() ? reinterpret_cast<const Part* (*)()>(entry)() : nullptr;
        if (why.isEmpty()
            && (!part || part->revision != kPartRevision || !part->version
                || std::strcmp(part->version, OPENGL_SWITCHER_VERSION) != 0))
            why = QStringLiteral("%1 belongs to another build of the library").arg(path);
        if (!why.isEmpty()) {
            if (failure)
                *failure = why;
            return nullptr;
        }
        m_part = part;
        return m_part;
    }

private:
    std::mutex m_mutex;
    const Part* m_part = nullptr;  // guarded by m_mutex
};

PartSlot<ListFetchPart> g_listFetchPart;
PartSlot<SwitchingPart> g_switchingPart;

} // namespace

const ListFetchPart* listFetchPart(QString* failure)
{
    return g_listFetchPart.get(OSA_PART_FILE("OpenglSwitcherAPIListFetch"), "osaListFetchPart", failure);
}

const SwitchingPart* switchingPart(QString* failure)
{
    return g_switchingPart.get(OSA_PART_FILE("OpenglSwitcherAPISwitching"), "osaSwitchingPart", failure);
}

} // namespace Zephra::App
