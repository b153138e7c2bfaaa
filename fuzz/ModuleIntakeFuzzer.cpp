#include "FuzzCheck.h"
#include "ModuleIntake.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

// Small enough that a member over the cap is cheap to build, so the fuzzer reaches that branch.
constexpr qint64 kFuzzCapBytes = 64 * 1024;

std::unique_ptr<QTemporaryDir> g_directory;
QString g_archivePath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("OPENGL_SWITCHER_MAX_MODULE_BYTES", QByteArray::number(kFuzzCapBytes));
    g_directory = std::make_unique<QTemporaryDir>();
    FUZZ_CHECK(g_directory->isValid());
    g_archivePath = g_directory->filePath(QStringLiteral("module.zip"));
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

    QByteArray module;
    const bool extracted = Zephra::App::extractModule(g_archivePath, module);
    FUZZ_CHECK(module.size() <= kFuzzCapBytes);
    // A refused member must not leave part of its bytes behind.
    if (!extracted)
        FUZZ_CHECK(module.isEmpty());
    return 0;
}
