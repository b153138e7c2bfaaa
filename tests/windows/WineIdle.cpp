// Keeps the Wine prefix's server and services running for a whole test run, so that no test pays
// for a cold start; it ends once the stop file named by its first argument exists.
#include <windows.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    const HANDLE ready = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE)
        CloseHandle(ready);
    // An upper bound, so that a run whose clean-up never came does not leave it behind for ever.
    for (int i = 0; i < 4 * 60 * 60 * 5; ++i) {
        if (GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES)
            return 0;
        Sleep(200);
    }
    return 1;
}
