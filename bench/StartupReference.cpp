// The yardstick for a host's start-up: a Qt program that makes an OpenGL context current on an
// offscreen surface, reads GL_VERSION and exits. It links nothing of the library.

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return 2;
    const auto* version = reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION));
    std::printf("%s\n", version ? version : "");
    return version ? 0 : 3;
}
