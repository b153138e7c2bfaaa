// OpenglProbe.exe: creates one OpenGL context in a process of its own and writes what the driver
// reported as one JSON line on its standard output. Hosts start it instead of probing in their own
// process after a start died inside the probe.
#include "ContextProbe.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QByteArray answer = Zephra::Ogl::probeContext().toJson();
    std::fwrite(answer.constData(), 1, static_cast<std::size_t>(answer.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
