// A loadable module with no content of its own: copied into an application directory under the
// name of the software OpenGL module, it lets a scenario run "on the software implementation".
extern "C" __attribute__((visibility("default"))) int osaStandInModuleMarker()
{
    return 1;
}
