// A second process that holds a module loaded: loads the DLL given as first argument, checks
// that it is ours by its export, writes the ready file and keeps it loaded until the stop file exists.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    const HMODULE module = LoadLibraryW(argv[1]);
    if (!module)
        return 3;
    using Marker = int (*)();
    const auto marker = reinterpret_cast<Marker>(reinterpret_cast<void*>(GetProcAddress(module, "osaTestModuleMarker")));
    if (!marker || marker() != 4242)
        return 4;
    const HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 5;
    CloseHandle(ready);
    for (int i = 0; i < 5 * 120; ++i) {
        if (GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES)
            break;
        Sleep(200);
    }
    FreeLibrary(module);
    return 0;
}
