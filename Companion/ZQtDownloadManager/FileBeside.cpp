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

bool PutInPlace(QTemporaryFile& file, const QString& target, QString* error)
{
    if (!file.flush()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Its name is read while it is open (a Linux temporary file may have none before), and it is
    // closed before the rename, which Windows refuses while a handle without delete sharing is open.
    const QString draftName = QFileInfo(file.fileName()).fileName();
    file.close();
    std::string reason;
    if (!App::Platform::putDraftInPlace(nativePath(QFileInfo(target).absoluteFilePath()), nativePath(draftName), &reason)) {
        if (error)
            *error = QString::fromStdString(reason);
        return false;
    }
    file.setAutoRemove(false);
    return true;
}

} // namespace Zephra::Util
