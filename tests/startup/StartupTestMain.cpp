#include <TestEnvironment.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // The test process itself only serves HTTP and starts scenario hosts; it shows no window.
    OsaTest::IsolatedHome home;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
