#include "TestEnvironment.h"

#include <QCoreApplication>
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

void addBuildRuntime(QProcessEnvironment& environment)
{
#ifdef _WIN32
    const QString bin = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    const QString path = environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"), path.isEmpty() ? bin : bin + QLatin1Char(';') + path);
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"), bin);
#else
    Q_UNUSED(environment);
#endif
}

} // namespace OsaTest
