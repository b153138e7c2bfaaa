// A DLL built the way a toolchain aimed at Windows 8 builds it: WaitOnAddress comes from an API set
// that Windows 7 lacks, so the import check must refuse it.
#include <windows.h>

#include <synchapi.h>

extern "C" __declspec(dllexport) BOOL osaWaitsOnAddress(volatile void* address)
{
    int undesired = 0;
    return WaitOnAddress(address, &undesired, sizeof undesired, 0);
}
