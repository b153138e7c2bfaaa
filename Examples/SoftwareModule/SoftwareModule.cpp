#include <cstdlib>

namespace {

// Runs when the module is loaded, before the host creates its first GL context: from then on Mesa
// renders with its software rasteriser, whatever the machine's own driver offers.
__attribute__((constructor)) void selectSoftwareRendering()
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
}

} // namespace

// Lets a host or a test confirm that this very module is the one loaded.
extern "C" __attribute__((visibility("default"))) const char* zephraSoftwareOpenglModule()
{
    return "Zephra software OpenGL stand-in";
}
