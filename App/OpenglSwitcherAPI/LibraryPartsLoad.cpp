#include "LibraryParts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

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

QString loadPart(const wchar_t* fileName, const char* entryName, AnyEntry& entry)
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
    // Its own dependencies are looked for beside it first, as the library's were.
    HMODULE part = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!part)
        return QStringLiteral("%1 could not be loaded (error %2)").arg(QString::fromStdWString(path)).arg(GetLastError());
    entry = reinterpret_cast<AnyEntry>(GetProcAddress(part, entryName));
    if (!entry) {
        FreeLibrary(part);
        return QStringLiteral("%1 has no entry point").arg(QString::fromStdWString(path));
    }
    return {};
}

#define OSA_PART_FILE(name) L"" name ".dll"

#else

QString loadPart(const char* fileName, const char* entryName, AnyEntry& entry)
{
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&loadPart), &self) == 0 || !self.dli_fname)
        return QStringLiteral("the library's own file is unknown");
    std::string path = self.dli_fname;
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1)) + fileName;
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

#define OSA_PART_FILE(name) "lib" name ".so"

#endif

[[maybe_unused]] QString nameOf(const char* fileName)
{
    return QString::fromLatin1(fileName);
}

[[maybe_unused]] QString nameOf(const wchar_t* fileName)
{
    return QString::fromWCharArray(fileName);
}

// One part: loaded once, by the first caller that finds it; the list fetch loads its part on its
// own thread while the GUI thread may ask for the other.
template <typename Part>
class PartSlot
{
public:
    template <typename FileName>
    const Part* get(FileName fileName, const char* entryName, QString* failure)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_part)
            return m_part;
        AnyEntry entry = nullptr;
        QString why = loadPart(fileName, entryName, entry);
        // A part that does not match is kept loaded: its static data may already be registered
        // with Qt or the C++ runtime.
        const Part* part = why.isEmpty() ? reinterpret_cast<const Part* (*)()>(entry)() : nullptr;
        if (why.isEmpty() && (!part || part->revision != kPartRevision))
            why = QStringLiteral("%1 beside the library belongs to another build of it").arg(nameOf(fileName));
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
