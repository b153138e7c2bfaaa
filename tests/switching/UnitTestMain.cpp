#include "SwitchTestSupport.h"
#include "TestEnvironment.h"

#include <gmock/gmock.h>

#include <QApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int freeLocalPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

} // namespace

// Qt 5.15's offscreen platform plugin never frees its screen; that is not this project's leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen\n";
}

int main(int argc, char** argv)
{
    // The library reads its download server once when it is loaded, so the process starts again
    // with the address of the local test server already in its environment.
    if (!std::getenv("OSA_TEST_SERVER_PORT")) {
        const std::string port = std::to_string(freeLocalPort());
        ::setenv("OSA_TEST_SERVER_PORT", port.c_str(), 1);
        ::setenv("OPENGL_SWITCHER_DOWNLOAD_SERVER", ("http://127.0.0.1:" + port).c_str(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror("execv");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OsaTest::IsolatedHome home;
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    OsaTest::armWatchdog(8000, 170000);
    return RUN_ALL_TESTS();
}
