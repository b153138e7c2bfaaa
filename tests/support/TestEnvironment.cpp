/*
 * Prepares the surroundings a test process or the programs it starts run in, and measures the
 * process's own memory. IsolatedHome changes this process's environment variables, while
 * addBuildRuntime edits only the environment object passed to it. NativeFolderName swaps a folder
 * for a link in its constructor and undoes that in its destructor.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <system_error>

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

NativeFolderName::NativeFolderName(const QString& folder, const std::string& nativeName)
{
#ifdef _WIN32
    Q_UNUSED(folder);
    Q_UNUSED(nativeName);
#else
    // cleanPath() drops a trailing slash; with one, parent_path() would name the folder itself
    // instead of its parent.
    m_link = QFile::encodeName(QDir::cleanPath(folder)).toStdString();
    m_folder = m_link.parent_path() / nativeName;
    std::error_code error;
    std::filesystem::rename(m_link, m_folder, error);
    if (error)
        return;
    // The link's target is the bare new name, which resolves beside the link.
    std::filesystem::create_directory_symlink(m_folder.filename(), m_link, error);
    m_valid = !error;
    // Without its link the folder would be lost under the old name, so the rename is undone.
    if (!m_valid)
        std::filesystem::rename(m_folder, m_link, error);
#endif
}

NativeFolderName::~NativeFolderName()
{
    if (!m_valid)
        return;
    std::error_code error;
    // The link has to go first, as a folder cannot be renamed onto it.
    std::filesystem::remove(m_link, error);
    std::filesystem::rename(m_folder, m_link, error);
}

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The prefix is six characters long: "VmHWM:    51234 kB" gives 51234.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace OsaTest
