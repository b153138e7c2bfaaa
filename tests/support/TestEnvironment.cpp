#include "TestEnvironment.h"

#include <QDir>

namespace OsaTest {

IsolatedHome::IsolatedHome()
{
    const QString root = m_dir.path();
    for (const char* sub : {"data", "config", "cache"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toUtf8());
}

} // namespace OsaTest
