#include "FileBeside.h"

#include <QFileInfo>

#include <cstdio>

namespace Zephra::Util {

std::unique_ptr<QTemporaryFile> CreateFileBeside(const QString& target)
{
    const QFileInfo info(target);
    auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                                 + QStringLiteral(".part-XXXXXX"));
    if (!file->open())
        return nullptr;
    return file;
}

bool PutInPlace(QTemporaryFile& file, const QString& target)
{
    if (!file.flush())
        return false;
#ifdef Q_OS_UNIX
    // rename(2) replaces whatever entry has the target name, a link included, in one step.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
#else
    // Windows refuses to move a file that another handle still holds open, and QTemporaryFile opens
    // without delete sharing; its own rename() closes the file first.
    QFile::remove(target);
    if (!file.rename(target))
        return false;
#endif
    file.setAutoRemove(false);
    return true;
}

} // namespace Zephra::Util
