#pragma once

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

} // namespace OsaTest
