// The yardstick for a host's start-up: a Qt program that makes an OpenGL context current on an
// offscreen surface, reads GL_VERSION and exits. It links nothing of the library.
// "two-contexts" first makes, reads and drops one context more, as the library's in-process probe
// does: what a host pays for the probe's context alone, apart from anything of the library.

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>
#include <cstring>

namespace {

// False when no context could be made current; version is then left alone.
bool readVersion(QOpenGLContext& context, QOffscreenSurface& surface, const char*& version)
{
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return false;
    version = reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "two-contexts") == 0) {
        QOpenGLContext probe;
        QOffscreenSurface surface;
        const char* probed = nullptr;
        if (!readVersion(probe, surface, probed))
            return 2;
        if (!probed)
            return 3;
        probe.doneCurrent();
    }
    QOpenGLContext context;
    QOffscreenSurface surface;
    const char* version = nullptr;
    if (!readVersion(context, surface, version))
        return 2;
    std::printf("%s\n", version ? version : "");
    return version ? 0 : 3;
}
