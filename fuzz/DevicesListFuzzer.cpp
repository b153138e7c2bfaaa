#include "FuzzCheck.h"
#include "OpenglInitializer.h"

#include <OglManager.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> g_home;

bool isQtSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\v')
        || c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

// Lines end at LF only; a last line without one still counts.
int lineCount(const QByteArray& list)
{
    if (list.isEmpty())
        return 0;
    return list.count('\n') + (list.endsWith('\n') ? 0 : 1);
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The cache lives under the user's data location: give this process one of its own.
    g_home = std::make_unique<QTemporaryDir>();
    FUZZ_CHECK(g_home->isValid());
    qputenv("HOME", QFile::encodeName(g_home->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_home->filePath(QStringLiteral("data"))));
    QCoreApplication::setOrganizationName(QStringLiteral("FuzzOrganization"));
    QCoreApplication::setApplicationName(QStringLiteral("DevicesListFuzzer"));
    // The fallback reads "DevicesList" from the working directory, which must not hold one.
    const QString work = g_home->filePath(QStringLiteral("work"));
    FUZZ_CHECK(QDir().mkpath(work));
    FUZZ_CHECK(QDir::setCurrent(work));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // First byte: length of the renderer name that follows; the rest is the downloaded list.
    std::size_t rendererLength = size > 0 ? data[0] % 64u : 0u;
    const std::size_t offset = size > 0 ? 1u : 0u;
    if (rendererLength > size - offset)
        rendererLength = size - offset;
    const std::string rendererName(reinterpret_cast<const char*>(data + offset), rendererLength);
    const QByteArray downloaded(reinterpret_cast<const char*>(data + offset + rendererLength),
                                static_cast<int>(size - offset - rendererLength));

    Zephra::Ogl::OglManager::TestHook hook;
    hook.renderer = rendererName;
    Zephra::Ogl::OglManager::SetTestHook(hook);

    const QString cachePath = Zephra::App::devicesListPath();
    // An empty download keeps the old cache; without one every device counts as supported.
    if (downloaded.isEmpty())
        QFile::remove(cachePath);

    const bool supported = Zephra::App::isDeviceSupported(downloaded);
    Zephra::Ogl::OglManager::ClearTestHook();

    if (downloaded.isEmpty()) {
        FUZZ_CHECK(supported);
        FUZZ_CHECK(!QFile::exists(cachePath));
        return 0;
    }

    FUZZ_CHECK(readWhole(cachePath) == downloaded);

    QFile cache(cachePath);
    const QStringList entries = Zephra::App::readDevicesList(cache);
    FUZZ_CHECK(entries.size() == lineCount(downloaded));
    const QString renderer = QString::fromStdString(rendererName);
    bool listed = false;
    for (const QString& entry : entries) {
        if (!entry.isEmpty()) {
            FUZZ_CHECK(!isQtSpace(entry.front()) && !isQtSpace(entry.back()));
        }
        for (int i = 0; i < entry.size(); ++i) {
            FUZZ_CHECK(entry[i] == QLatin1Char(' ') || !isQtSpace(entry[i]));
            FUZZ_CHECK(entry[i] != QLatin1Char(' ') || i + 1 >= entry.size() || entry[i + 1] != QLatin1Char(' '));
        }
        listed = listed || renderer.contains(entry, Qt::CaseSensitive);
    }
    FUZZ_CHECK(supported == !listed);
    return 0;
}
