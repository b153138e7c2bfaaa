#include "FuzzCheck.h"
#include "ModuleIntake.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

// Small enough that a member over the cap is cheap to build, so the fuzzer reaches that branch.
constexpr qint64 kFuzzCapBytes = 64 * 1024;

std::unique_ptr<QTemporaryDir> g_directory;
QString g_archivePath;
QString g_modulePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("OPENGL_SWITCHER_MAX_MODULE_BYTES", QByteArray::number(kFuzzCapBytes));
    g_directory = std::make_unique<QTemporaryDir>();
    FUZZ_CHECK(g_directory->isValid());
    g_archivePath = g_directory->filePath(QStringLiteral("module.zip"));
    g_modulePath = g_directory->filePath(QStringLiteral("module.dll"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The cap is read from the environment only in builds with testing switched on.
    FUZZ_CHECK(Zephra::App::maximumModuleBytes() == kFuzzCapBytes);
    {
        QFile archive(g_archivePath);
        FUZZ_CHECK(archive.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(archive.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size))
                   == static_cast<qint64>(size));
    }

    const std::string digest = Zephra::App::unpackModule(g_archivePath, g_modulePath).digest;
    if (digest.empty()) {
        // A refused member must not leave part of its bytes behind, under any name.
        FUZZ_CHECK(QDir(g_directory->path()).entryList(QDir::Files | QDir::Hidden) == QStringList{QStringLiteral("module.zip")});
    } else {
        FUZZ_CHECK(QFileInfo(g_modulePath).size() <= kFuzzCapBytes);
        FUZZ_CHECK(Zephra::App::moduleFileDigest(g_modulePath) == digest);
        FUZZ_CHECK(QFile::remove(g_modulePath));
    }
    return 0;
}
