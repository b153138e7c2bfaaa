#include "FileBeside.h"

#include "platform/RegularFiles.h"

#include <QDir>
#include <QFileInfo>

namespace Zephra::Util {

namespace {

App::Platform::NativeString nativePath(const QString& path)
{
    return App::Platform::toNative(QDir::toNativeSeparators(path).toStdWString());
}

} // namespace

std::unique_ptr<QTemporaryFile> CreateFileBeside(const QString& target)
{
    const QFileInfo info(target);
    auto file = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                                 + QStringLiteral(".part-XXXXXX"));
    if (!file->open())
        return nullptr;
    return file;
}

bool PutInPlace(std::unique_ptr<QTemporaryFile> file, const QString& target, QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!file || !file->flush())
        return fail(file ? file->errorString() : QStringLiteral("no file"));
    // Its name is read while it is open (a Linux temporary file may have none before). A temporary
    // file's close() keeps its handle, which Windows lets nobody rename past, so the object goes:
    // that is the only close Qt gives it. From here on the draft is this function's to remove.
    const QString draftPath = QFileInfo(file->fileName()).absoluteFilePath();
    file->setAutoRemove(false);
    file.reset();
    std::string reason;
    if (!App::Platform::putDraftInPlace(nativePath(QFileInfo(target).absoluteFilePath()),
                                        nativePath(QFileInfo(draftPath).fileName()), &reason)) {
        App::Platform::removeFileName(nativePath(draftPath));
        return fail(QString::fromStdString(reason));
    }
    return true;
}

} // namespace Zephra::Util
