// A DLL that modules import but that is never put where a loader would find it.
extern "C" __declspec(dllexport) int osaAbsentDllMarker()
{
    return 1;
}
