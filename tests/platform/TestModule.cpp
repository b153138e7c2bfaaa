// A module with a known export, so a lookup test can tell it from any other library of the same name.
#if defined(_WIN32)
#define OSA_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define OSA_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

OSA_TEST_EXPORT int osaTestModuleMarker()
{
    return 4242;
}
