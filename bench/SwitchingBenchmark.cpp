// Measures the module intake against `unzip -p | sha256sum` and the download manager against
// curl, on the same files in the same run, and prints the ratios.
#include "DownloadManager.h"
#include "LocalHttpServer.h"
#include "SwitchTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>


#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kModuleBytes = 32 * 1024 * 1024;
constexpr int kDownloadBytes = 256 * 1024 * 1024;
constexpr int kRounds = 5;

// About as compressible as a real library: runs of random bytes between repeated stretches.
QByteArray moduleLikeBytes(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    char* out = data.data();
    QRandomGenerator generator(7);
    static const char pattern[] = "\x00\x01\x48\x89\xe5\x90";
    int at = 0;
    while (at < size) {
        const int run = std::min(size - at, 256 + static_cast<int>(generator.bounded(2048)));
        const bool random = generator.bounded(2) == 0;
        for (int i = 0; i < run; ++i)
            out[at + i] = random ? static_cast<char>(generator.generate() & 0xFF) : pattern[i % 6];
        at += run;
    }
    return data;
}

// Peak resident size of this process image (VmHWM): unlike getrusage, not carried over from the
// parent across exec.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Child mode: one intake of a copy of the archive; prints seconds, baseline and peak RSS.
int intakeChild(const QString& archive, const QString& digest)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("opengl32software_win64.zip"));
    if (!QFile::copy(archive, copy))
        return 2;
    qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", digest.toLatin1());
    auto switcher = Zephra::App::OpenglSwitchHelper::createSwitcher(nullptr);
    Zephra::App::OpenglSwitcherImplTestAccess access(switcher);
    const long baseline = peakRssKb();
    QElapsedTimer timer;
    timer.start();
    access.takeInModule(copy);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = peakRssKb();
    const bool accepted = !access.modulePath().isEmpty();
    std::printf("%.6f %ld %ld %d\n", seconds, baseline, peak, accepted ? 1 : 0);
    return accepted ? 0 : 1;
}

double timeShell(const QString& command)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

void benchIntake(const QString& self)
{
    QTemporaryDir dir;
    const QByteArray module = moduleLikeBytes(kModuleBytes);
    const QString archive = dir.filePath(QStringLiteral("module.zip"));
    OsaTest::writeZip(archive, {{QStringLiteral("opengl32software.dll"), module}});
    const QString digest = OsaTest::sha256Hex(module);

    std::vector<double> library;
    std::vector<double> reference;
    long worstOverBaselineKb = 0;
    for (int round = 0; round < kRounds; ++round) {
        QProcess child;
        child.start(self, {QStringLiteral("--intake-child"), archive, digest});
        child.waitForFinished(-1);
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || fields.size() != 4) {
            std::printf("intake child failed (exit %d)\n", child.exitCode());
            return;
        }
        library.push_back(fields[0].toDouble());
        worstOverBaselineKb = std::max(worstOverBaselineKb, fields[2].toLong() - fields[1].toLong());
        reference.push_back(timeShell(QStringLiteral("unzip -p '%1' opengl32software.dll | sha256sum > /dev/null").arg(archive)));
    }
    const double ratio = median(library) / median(reference);
    const double memoryShare = 100.0 * worstOverBaselineKb * 1024.0 / kModuleBytes;
    std::printf("intake of a %d MiB deflated module (archive %.1f MiB), median of %d:\n", kModuleBytes >> 20,
                QFileInfo(archive).size() / 1048576.0, kRounds);
    std::printf("  library intake (unzip, write, SHA-256 of the written file): %.1f ms\n", median(library) * 1000);
    std::printf("  unzip -p | sha256sum:                                      %.1f ms\n", median(reference) * 1000);
    std::printf("  ratio library/reference: %.2f (target <= 1.00) %s\n", ratio, ratio <= 1.0 ? "MET" : "MISSED");
    std::printf("  peak memory over baseline: %.1f MiB = %.0f%% of the module (target <= 130%%) %s\n",
                worstOverBaselineKb / 1024.0, memoryShare, memoryShare <= 130.0 ? "MET" : "MISSED");
}

void benchDownload()
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    const QByteArray body = moduleLikeBytes(kDownloadBytes);

    // The server gets a thread of its own, as it would be a machine of its own for curl.
    QThread serverThread;
    QObject serverContext;
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    OsaTest::LocalHttpServer* server = nullptr;
    QMetaObject::invokeMethod(
        &serverContext, [&] {
            server = new OsaTest::LocalHttpServer;
            server->start();
            server->serve(QStringLiteral("/file.bin"), body);
        },
        Qt::BlockingQueuedConnection);
    const QUrl url = server->url(QStringLiteral("/file.bin"));

    std::vector<double> manager;
    std::vector<double> curl;
    Zephra::Util::DownloadManager downloads;
    for (int round = 0; round < kRounds; ++round) {
        QEventLoop loop;
        int status = -1;
        const auto connection = QObject::connect(&downloads, &Zephra::Util::DownloadManager::DownloadComplete,
                                                 [&](int s, const QUrl&, const QString& path) {
                                                     status = s;
                                                     QFile::remove(path);
                                                     loop.quit();
                                                 });
        QElapsedTimer timer;
        timer.start();
        downloads.Download(url, QString());
        loop.exec();
        manager.push_back(timer.nsecsElapsed() / 1e9);
        QObject::disconnect(connection);
        if (status != 0) {
            std::printf("download failed with status %d\n", status);
            break;
        }
        curl.push_back(timeShell(QStringLiteral("curl -s -o '%1' '%2'").arg(dir.filePath(QStringLiteral("curl.bin")), url.toString())));
    }
    QMetaObject::invokeMethod(
        &serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    if (manager.size() != static_cast<std::size_t>(kRounds) || curl.empty())
        return;
    const double mib = kDownloadBytes / 1048576.0;
    const double ratio = (mib / median(manager)) / (mib / median(curl));
    std::printf("download of %.0f MiB from the local server, median of %d:\n", mib, kRounds);
    std::printf("  DownloadManager: %.0f MiB/s\n", mib / median(manager));
    std::printf("  curl:            %.0f MiB/s\n", mib / median(curl));
    std::printf("  ratio manager/curl: %.2f (target >= 0.80) %s\n", ratio, ratio >= 0.8 ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args.at(1) == QLatin1String("--intake-child"))
        return intakeChild(args.at(2), args.at(3));
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    benchIntake(QCoreApplication::applicationFilePath());
    benchDownload();
    return 0;
}
