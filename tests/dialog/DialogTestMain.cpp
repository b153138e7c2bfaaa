#include "TestEnvironment.h"

#include <gmock/gmock.h>

#include <QApplication>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform warns at every fixed-size window; the warning says nothing about the dialog.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    defaultHandler(type, context, message);
}

} // namespace

// Qt 5.15's offscreen platform plugin never frees its screen; that is not this project's leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen\n";
}

int main(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(quietHandler);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OsaTest::IsolatedHome home;
    QApplication app(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
