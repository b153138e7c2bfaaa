#include "SampleHost.h"

#include <OpenglSwitcherAPI/HostServices.h>

#include <QApplication>

#include <glog/logging.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Before QApplication: the GL module has to be in place before Qt looks for OpenGL.
    std::string message;
    Zephra::App::LoadSoftwareModule(&message);

    FLAGS_logtostderr = true;
    google::InitGoogleLogging(argv[0]);

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephra"));
    QCoreApplication::setApplicationName(QStringLiteral("SampleHost"));
    std::printf("[host] %s\n", message.c_str());
    std::fflush(stdout);

    const int code = runSampleHost(QCoreApplication::arguments());
    google::ShutdownGoogleLogging();
    return code;
}
