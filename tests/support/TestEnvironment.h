#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace OsaTest {

// Gives the calling process a private HOME, XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME inside a
// temporary directory, so that QStandardPaths never reaches the real user's folders. Call it before
// the Q(Core)Application is created.
class IsolatedHome
{
public:
    IsolatedHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// On Windows a program copied into a fresh application folder finds the build's DLLs and Qt's
// platform plugin through PATH and QT_PLUGIN_PATH, as they lie beside the test programs; elsewhere
// the build's run paths already do that and the environment is left alone.
void addBuildRuntime(QProcessEnvironment& environment);

} // namespace OsaTest
