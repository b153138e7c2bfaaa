#include "FileSystemAccess.h"

#include <QDir>
#include <QTemporaryFile>

namespace Zephra::Util {

#ifdef OPENGL_SWITCHER_TEST_HOOKS
namespace {
int g_override = -1;
}

void SetCanCreateFileInOverride(int answer)
{
    g_override = answer;
}
#endif

bool CanCreateFileIn(const QString& directory)
{
#ifdef OPENGL_SWITCHER_TEST_HOOKS
    if (g_override >= 0)
        return g_override == 1;
#endif
    if (directory.isEmpty() || !QDir(directory).exists())
        return false;
    // Permission bits and ACLs do not tell the whole story (read-only mounts, virtualised folders),
    // so a real file is created and removed again.
    QTemporaryFile probe(QDir(directory).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

} // namespace Zephra::Util
