#include "ModuleIntake.h"

#include "DownloadLimits.h"
#include "ImplementationFiles.h"
#include "OpenglSwitcherConfig.h"
#include "Platform.h"
#include "SwitchLog.h"
#include "platform/DigestList.h"

#include <FileBeside.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <glog/logging.h>

#include <memory>

namespace Zephra::App {

namespace {

constexpr qint64 kReadChunkBytes = 1 << 20;

QStringList parseDigests(const QString& list)
{
    QStringList digests;
    for (const std::string& digest : Platform::parseDigestList(list.toStdString()))
        digests.append(QString::fromStdString(digest));
    return digests;
}

bool readMember(QuaZipFile& member, qint64 declaredSize, QByteArray& data)
{
    const qint64 cap = maximumModuleBytes();
    // The declared size only sizes the first buffer; reading stops at the cap whatever it says.
    data.resize(static_cast<int>(qMin(declaredSize, cap)));
    qint64 filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled >= cap) {
                char probe = 0;
                if (member.read(&probe, 1) != 0)
                    return false;
                break;
            }
            data.resize(static_cast<int>(qMin(cap, qMax<qint64>(filled * 2, filled + kReadChunkBytes))));
        }
        const qint64 got = member.read(data.data() + filled, qMin(kReadChunkBytes, data.size() - filled));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += got;
    }
    data.resize(static_cast<int>(filled));
    return true;
}

} // namespace

QStringList trustedModuleDigests()
{
#if OPENGL_SWITCHER_TESTING
    if (qEnvironmentVariableIsSet("OPENGL_SWITCHER_TRUSTED_SHA256"))
        return parseDigests(qEnvironmentVariable("OPENGL_SWITCHER_TRUSTED_SHA256"));
#endif
    return parseDigests(QStringLiteral(OPENGL_SWITCHER_TRUSTED_SHA256_LIST));
}

bool trustedDigestsConfigured()
{
    if (!trustedModuleDigests().isEmpty())
        return true;
    static bool warned = false;
    if (!warned) {
        warned = true;
        google::LogMessage(kSwitchLogSource, 445, google::GLOG_WARNING).stream()
            << "No trusted SHA-256 digest is configured (OPENGL_SWITCHER_TRUSTED_SHA256 at build time): "
               "every downloaded software module is refused and the switch reports UNPACK_FAILED";
    }
    return false;
}

bool isTrustedModule(const QString& path)
{
    if (!trustedDigestsConfigured())
        return false;
    const QStringList trusted = trustedModuleDigests();
    // The platform digest streams the file through libcrypto (CPU SHA extensions where present);
    // QCryptographicHash's own SHA-256 takes several times as long for a module of real size.
    const std::string digest = Platform::sha256HexOfFile(QDir::toNativeSeparators(path).toStdWString());
    return !digest.empty() && trusted.contains(QString::fromStdString(digest));
}

bool extractModule(const QString& archivePath, QByteArray& data)
{
    QuaZip archive(archivePath);
    if (archive.getMode() != QuaZip::mdUnzip && !archive.open(QuaZip::mdUnzip))
        return false;
    bool extracted = false;
    // Windows matches member names without regard to case; the module is looked up the same way here.
    if (archive.setCurrentFile(parkedModuleFileName(), QuaZip::csInsensitive)) {
        QuaZipFileInfo64 info;
        if (archive.getCurrentFileInfo(&info) && static_cast<qint64>(info.uncompressedSize) >= 0
            && static_cast<qint64>(info.uncompressedSize) <= maximumModuleBytes()) {
            QuaZipFile member(&archive);
            if (member.open(QIODevice::ReadOnly)) {
                extracted = readMember(member, static_cast<qint64>(info.uncompressedSize), data);
                member.close();
                // A damaged stream shows as a read error, a wrong checksum only once the member is closed.
                extracted = extracted && member.getZipError() == UNZ_OK;
            }
        }
    }
    archive.close();
    if (!extracted)
        data.clear();
    return extracted;
}

QString moduleOutputPath(const QString& archivePath)
{
    const QFileInfo archive(archivePath);
    return archive.absolutePath() + QDir::separator() + archive.baseName() + QStringLiteral(".dll");
}

bool writeModuleFile(const QString& path, const QByteArray& data)
{
    const std::unique_ptr<QTemporaryFile> file = Util::CreateFileBeside(path);
    return file && file->write(data) == data.size() && Util::PutInPlace(*file, path);
}

} // namespace Zephra::App
