#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <string>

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

// POSIX: while it lives, the folder is named by these bytes, which need not be UTF-8, and its old
// name is a link to it. A program started through the link finds itself in the folder of that name,
// while the test keeps reaching it by the old name through Qt. At its end the folder gets its old
// name back, so that Qt can remove it. Not valid on Windows, whose names are UTF-16.
class NativeFolderName
{
public:
    NativeFolderName(const QString& folder, const std::string& nativeName);
    ~NativeFolderName();
    NativeFolderName(const NativeFolderName&) = delete;
    NativeFolderName& operator=(const NativeFolderName&) = delete;
    bool isValid() const { return m_valid; }

private:
    std::filesystem::path m_link;
    std::filesystem::path m_folder;
    bool m_valid = false;
};

// Peak resident size of this process image (VmHWM) in KiB, or -1: unlike getrusage, not carried
// over from the parent across exec.
long peakResidentKb();

} // namespace OsaTest
