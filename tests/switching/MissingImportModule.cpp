// Makes the module import the absent DLL, which the loader has to find before the module loads.
extern "C" __declspec(dllimport) int osaAbsentDllMarker();

extern "C" __declspec(dllexport) int osaNeedsAbsentDll()
{
    return osaAbsentDllMarker();
}
