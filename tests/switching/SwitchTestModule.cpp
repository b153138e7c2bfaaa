// A tiny real shared library that stands in for the software OpenGL module in end-to-end runs.
extern "C" __attribute__((visibility("default"))) int osaSwitchTestModuleMarker()
{
    return 42;
}
