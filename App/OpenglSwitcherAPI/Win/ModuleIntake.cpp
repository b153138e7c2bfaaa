#include "ModuleIntake.h"

#include "DownloadLimits.h"
#include "ImplementationFiles.h"
#include "LogRecords.h"
#include "RegularFile.h"
#include "platform/DigestList.h"
#include "platform/ModuleStatement.h"
#include "platform/Names.h"
#include "platform/Platform.h"

#include <DownloadFolder.h>
#include <FileBeside.h>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <memory>

namespace Zephra::App {

namespace {

// Why a write to file just failed, in the system's words: Qt's own text for a failed buffered write
// is often only "Unknown error", while errno still holds the reason on POSIX.
QString writeFailureText(const QFileDevice& file)
{
#ifdef Q_OS_UNIX
    if (errno != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
#endif
    return file.errorString();
}

// Streams the open member into the file chunk by chunk, each chunk hashed and written while it is
// still in the cache, so the module is never held whole and never read back. Empty on a read or
// write error, or once more than the cap has come out, whatever the header declared; *writeError
// then holds the system's reason when it was the write that failed (a full disk).
std::string streamMember(QuaZipFile& member, QFileDevice& file, QString* writeError)
{
    const qint64 cap = maximumModuleBytes();
    qint64 total = 0;
    std::string digest = Platform::sha256HexOfReader([&](unsigned char* buffer, std::size_t capacity) -> long long {
        const qint64 got = member.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(capacity));
        if (got <= 0)
            return got;
        total += got;
        if (total > cap)
            return -1;
        errno = 0;
        if (file.write(reinterpret_cast<const char*>(buffer), got) != got) {
            *writeError = writeFailureText(file);
            return -1;
        }
        return got;
    });
    // What is still buffered fails only now on a full disk.
    errno = 0;
    if (!digest.empty() && !file.flush()) {
        *writeError = writeFailureText(file);
        digest.clear();
    }
    return digest;
}

// The statement member, when the archive has one: read whole up to one byte over its cap, so that an
// oversized statement is refused by its check rather than cut to a size that passes.
bool readStatement(QuaZip& archive, UnpackedModule& unpacked, QString& failure)
{
    if (!archive.setCurrentFile(QString::fromLatin1(Names::StatementMember), QuaZip::csInsensitive))
        return true;
    QuaZipFile member(&archive);
    if (!member.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("its statement member cannot be opened (error %1)").arg(member.getZipError());
        return false;
    }
    const QByteArray bytes = member.read(static_cast<qint64>(Platform::kMaxStatementBytes) + 1);
    // An oversized statement need not be read to its end: its check refuses it whatever follows.
    const bool oversized = bytes.size() > static_cast<int>(Platform::kMaxStatementBytes);
    const bool complete = oversized || member.atEnd();
    member.close();
    if (!complete || (!oversized && member.getZipError() != UNZ_OK)) {
        failure = QStringLiteral("its statement member is damaged (error %1)").arg(member.getZipError());
        return false;
    }
    unpacked.hasStatement = true;
    unpacked.statement = bytes.toStdString();
    return true;
}

} // namespace

bool moduleTrustConfigured()
{
    if (!Platform::trustedModuleDigests().empty() || !Platform::trustedSigningKeys().empty())
        return true;
    static bool warned = false;
    if (!warned) {
        warned = true;
        OSA_LOG(LogRecords::NoTrustedDigest)
            << "No trusted SHA-256 digest is configured (OPENGL_SWITCHER_TRUSTED_SHA256 at build time), and no "
               "signing key (OPENGL_SWITCHER_TRUSTED_ED25519): every downloaded software module is refused and "
               "the switch reports UNPACK_FAILED";
    }
    return false;
}

std::uint64_t installedModuleRelease()
{
    QFile file;
    if (!openRegularFile(file, pathInApplicationDir(QString::fromLatin1(Names::InstalledRelease))))
        return 0;
    return Platform::parseInstalledRelease(file.read(Platform::kMaxInstalledReleaseBytes + 1).toStdString());
}

QString statementPathOf(const QString& modulePath)
{
    return modulePath + QLatin1String(Names::StatementSuffix);
}

std::string moduleFileDigest(const QString& path)
{
    // The platform digest goes through libcrypto (CPU SHA extensions where present) or CNG;
    // QCryptographicHash's own SHA-256 takes about ten times as long for a module of real size.
    return Platform::sha256HexOfFile(QDir::toNativeSeparators(path).toStdWString());
}

UnpackedModule unpackModule(const QString& archivePath, const QString& outputPath, QString* failure)
{
    const auto fail = [failure](const QString& why) {
        if (failure)
            *failure = why;
        return UnpackedModule();
    };
    QuaZip archive(archivePath);
    if (archive.getMode() != QuaZip::mdUnzip && !archive.open(QuaZip::mdUnzip))
        return fail(QStringLiteral("not a zip archive (error %1)").arg(archive.getZipError()));
    UnpackedModule unpacked;
    QString why;
    if (!readStatement(archive, unpacked, why))
        return fail(why);
    // Windows matches member names without regard to case; the module is looked up the same way here.
    if (!archive.setCurrentFile(parkedModuleFileName(), QuaZip::csInsensitive))
        return fail(QStringLiteral("no member \"%1\" at its top level").arg(parkedModuleFileName()));
    QuaZipFileInfo64 info;
    if (!archive.getCurrentFileInfo(&info) || static_cast<qint64>(info.uncompressedSize) < 0
        || static_cast<qint64>(info.uncompressedSize) > maximumModuleBytes())
        return fail(QStringLiteral("its member is larger than %1 bytes").arg(maximumModuleBytes()));
    QuaZipFile member(&archive);
    std::unique_ptr<QTemporaryFile> file = Util::CreateFileBeside(outputPath);
    if (!file)
        return fail(QStringLiteral("cannot write beside %1").arg(QDir::toNativeSeparators(outputPath)));
    if (!member.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("its member cannot be opened (error %1)").arg(member.getZipError()));
    QString writeError;
    unpacked.digest = streamMember(member, *file, &writeError);
    member.close();
    if (!writeError.isEmpty())
        return fail(QStringLiteral("cannot write the module beside %1: %2").arg(QDir::toNativeSeparators(outputPath), writeError));
    // A damaged stream shows as a read error, a wrong checksum only once the member is closed:
    // until then the bytes stay under the temporary name, removed with it.
    if (unpacked.digest.empty() || member.getZipError() != UNZ_OK)
        return fail(QStringLiteral("its member is damaged or larger than %1 bytes (error %2)")
                        .arg(maximumModuleBytes())
                        .arg(member.getZipError()));
    unpacked.size = file->size();
    QString placeError;
    if (!Util::PutInPlace(std::move(file), outputPath, &placeError))
        return fail(QStringLiteral("cannot put the module in place at %1: %2").arg(QDir::toNativeSeparators(outputPath), placeError));
    archive.close();
    return unpacked;
}

QString moduleOutputPath(const QString& archivePath)
{
    return QFileInfo(archivePath).absolutePath() + QDir::separator() + QLatin1String(Names::DownloadedModule);
}

QString downloadedModulePath()
{
    const QString folder = Util::PrivateTransferFolderPath();
    return folder.isEmpty() ? QString() : moduleOutputPath(folder + QLatin1Char('/') + QLatin1String(Names::Archive));
}

} // namespace Zephra::App
