/*
 * Builds signed module archives for tests, with OpenSSL for the signature and QuaZip for the zip.
 * signedStatement describes a module in a few text lines and signs them with a named key;
 * moduleArchive packs the module and that statement together. Both work in memory for the caller,
 * and a failed signing gives a null array, which moduleArchive takes as "no statement".
 */
#include "ModuleSigning.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace OsaTest {

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKey(const QString& name)
{
    // Read through Qt, so that the same path works in a program under Wine.
    const QByteArray pem = readAll(QStringLiteral(OSA_TEST_SIGNING_KEYS "/") + name + QStringLiteral(".pem"));
    // The BIO reads from pem's own memory, so pem has to live longer; being declared first, it is
    // destroyed last.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    return {bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free};
}

} // namespace

QByteArray signedStatement(const QByteArray& module, const QString& keyName, const StatementFields& fields)
{
    const auto key = privateKey(keyName);
    if (!key)
        return {};
    unsigned char publicKey[32];
    std::size_t publicLength = sizeof publicKey;
    if (EVP_PKEY_get_raw_public_key(key.get(), publicKey, &publicLength) != 1)
        return {};
    // Values set in fields replace the true ones, so a test can sign a statement that does not fit
    // its module. A size of 0 is taken as given; below 0 means the module's own.
    const QByteArray digest = fields.sha256.isEmpty()
                                  ? QCryptographicHash::hash(module, QCryptographicHash::Sha256).toHex()
                                  : fields.sha256;
    const QByteArray text = "opengl-switcher-module-statement 1\nmember " + fields.member + "\nsize "
                          + QByteArray::number(fields.size < 0 ? module.size() : fields.size) + "\nsha256 " + digest
                          + "\nrelease " + QByteArray::number(fields.release) + "\n";
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t signatureLength = sizeof signature;
    // Ed25519 hashes by itself, hence no digest is named and the whole text is signed in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), signature, &signatureLength, reinterpret_cast<const unsigned char*>(text.constData()),
                          static_cast<std::size_t>(text.size()))
               != 1)
        return {};
    // The signature covers the text up to the line break after the release, not this last line.
    return text + "signature ed25519 " + QByteArray(reinterpret_cast<const char*>(publicKey), 32).toHex() + " "
         + QByteArray(reinterpret_cast<const char*>(signature), 64).toHex() + "\n";
}

QByteArray moduleArchive(const QByteArray& module, const QByteArray& statement)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m.zip"));
    {
        // The archive is closed and complete before it is read back, and the bytes are read before
        // dir removes its folder.
        QuaZip zip(path);
        zip.open(QuaZip::mdCreate);
        const auto add = [&zip](const QString& name, const QByteArray& bytes) {
            QuaZipFile file(&zip);
            file.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
            file.write(bytes);
            file.close();
        };
        add(QStringLiteral("opengl32software.dll"), module);
        if (!statement.isNull())
            add(QStringLiteral("opengl32software.dll.sig"), statement);
        zip.close();
    }
    return readAll(path);
}

} // namespace OsaTest
