/*
 * Prints the requested implementation before and after asking for the software one, then the
 * current one, and whether the software module and the switcher program are found. The exit code
 * is 0 whatever the answers are, so only the printed lines tell the result.
 */
#include <OpenglSwitcherAPI.h>

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Zephra::App;

static const char* name(OpenglImplementation implementation)
{
    switch (implementation) {
    case OpenglImplementation::None: return "None";
    case OpenglImplementation::Software: return "Software";
    case OpenglImplementation::System: return "System";
    }
    return "?";
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::printf("requested %s\n", name(OpenglSwitchHelper::requestedImplementation()));
    OpenglSwitchHelper::requestImplementationSwitch(OpenglImplementation::Software);
    std::printf("requested after request %s\n", name(OpenglSwitchHelper::requestedImplementation()));
    std::printf("current %s\n", name(OpenglSwitchHelper::currentImplementation()));
    std::printf("software module present %d\n", OpenglSwitchHelper::softwareImplementationExist() ? 1 : 0);
    std::printf("switcher program present %d\n",
                QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/OpenglSwitcher.exe")) ? 1 : 0);
    boost::intrusive_ptr<IOpenglSwitcher> switcher = OpenglSwitchHelper::createSwitcher(nullptr);
    // The pointer may be empty, so the count is read behind the check and 0 is printed instead.
    std::printf("switcher references %u\n", switcher ? switcher->GetRefCount() : 0u);
    return 0;
}
