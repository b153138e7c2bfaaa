// Measures the module intake against Python's zipfile + hashlib streaming the same member, and the
// download manager against curl, on the same files in the same run, and prints the ratios.
#include "DownloadManager.h"
#include "TestEnvironment.h"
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

#include <unistd.h>

namespace {

// Module sizes for the intake and how many interleaved pairs each gets: the small one is quick and
// more at the mercy of the machine's load, so it gets more pairs.
struct IntakeSize
{
    qint64 bytes;
    // Odd for both sizes below, so that median() lands on a measured middle value: 15 rounds give
    // the eighth, 9 the fifth.
    int rounds;
};
constexpr IntakeSize kSmallModule{32 * 1024 * 1024, 15};
// Must stay the larger of the two: its byte count is also the length of the library file from
// which both module sizes are cut.
constexpr IntakeSize kLargeModule{200 * 1024 * 1024, 9};
constexpr int kDownloadBytes = 256 * 1024 * 1024;
constexpr int kRounds = 5;

// Download payload: runs of random bytes between repeated stretches.
QByteArray moduleLikeBytes(int size)
{
    // Left unfilled because the loop below writes each byte exactly once.
    QByteArray data(size, Qt::Uninitialized);
    char* out = data.data();
    // The fixed seed gives the same payload on each run, so results from different runs can be
    // compared.
    QRandomGenerator generator(7);
    static const char pattern[] = "\x00\x01\x48\x89\xe5\x90";
    int at = 0;
    while (at < size) {
        // A run is 256 to 2303 bytes long, cut to what is left: with 100 bytes to go it is 100, so
        // the writes end exactly at size.
        const int run = std::min(size - at, 256 + static_cast<int>(generator.bounded(2048)));
        const bool random = generator.bounded(2) == 0;
        // The array also holds the literal's closing zero; the modulus 6 keeps to the bytes
        // written out in it.
        for (int i = 0; i < run; ++i)
            out[at + i] = random ? static_cast<char>(generator.generate() & 0xFF) : pattern[i % 6];
        at += run;
    }
    return data;
}


// Takes a copy, so sorting leaves the caller's order alone. {3, 1, 2} gives 2; an even count would
// give the upper of the two middle values. There must be at least one value, since an empty vector
// has no element 0 to return.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Child mode: one intake of a copy of the archive; prints seconds, peak RSS before and after, and
// whether the module was accepted.
int intakeChild(const QString& archive, const QString& digest)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("opengl32software_win64.zip"));
    // A second name for the archive, which the intake deletes: unlike a copy it leaves no freshly
    // written pages to be flushed while the intake is timed, and the reference reads a settled file too.
    if (::link(QFile::encodeName(archive).constData(), QFile::encodeName(copy).constData()) != 0
        && !QFile::copy(archive, copy))
        return 2;
    // The digest comes from the Python reference's run over the same archive; it is put in place
    // before the switcher is created.
    qputenv("OPENGL_SWITCHER_TRUSTED_SHA256", digest.toLatin1());
    auto switcher = Zephra::App::OpenglSwitchHelper::createSwitcher(nullptr);
    Zephra::App::OpenglSwitcherImplTestAccess access(switcher);
    // Peak memory is a high-water mark for the whole process and never falls. Reading it once Qt
    // and the switcher are set up leaves their share out of the difference, and a second intake in
    // the same process would start from the first one's peak, hence one child per intake.
    const long baseline = OsaTest::peakResidentKb();
    QElapsedTimer timer;
    timer.start();
    access.takeInModule(copy);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long peak = OsaTest::peakResidentKb();
    const bool accepted = !access.modulePath().isEmpty();
    // runIntakeChild() reads these fields by position, so their order and number must change on
    // both sides together.
    std::printf("%.6f %ld %ld %d\n", seconds, baseline, peak, accepted ? 1 : 0);
    // A refused module ends with 1, which makes the parent discard the whole run, its timing
    // included.
    return accepted ? 0 : 1;
}

// Returns the trimmed standard output and nothing of the exit status: a caller that must know of
// success has the command print a word for it. Waits without a time limit.
QString runShell(const QString& command, const QString& directory = QString())
{
    QProcess process;
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The time includes starting the shell and the program it runs.
double timeShell(const QString& command)
{
    QElapsedTimer timer;
    timer.start();
    runShell(command);
    return timer.nsecsElapsed() / 1e9;
}

// Writes the system's largest shared libraries (each file once, largest first) concatenated and cut
// at `bytes` into `path`, and returns their names: real code compresses about 3:1 and inflates
// slower than synthetic data. Empty when they do not add up to `bytes`.
QStringList writeRealLibraryBytes(const QString& path, qint64 bytes)
{
    // Sorted by size, then by path so that ties fall the same way each time. The awk step skips an
    // inode already seen, which drops hard links; -xdev keeps the search on one file system, where
    // inode numbers are unique. It stops at the first file that reaches the total: for 200 wanted,
    // sizes 150, 100 and 80 give the first two.
    const QStringList libraries =
        runShell(QStringLiteral("find /usr/lib -xdev -type f -name '*.so*' -printf '%s %i %p\\n' 2>/dev/null"
                                " | sort -k1,1nr -k3,3"
                                " | awk -v want=%1 '!seen[$2]++ { print $3; total += $1; if (total >= want) exit }'")
                     .arg(bytes))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QProcess cat;
    cat.setStandardOutputFile(path);
    cat.start(QStringLiteral("cat"), libraries);
    cat.waitForFinished(-1);
    // The size is checked before the resize, which would otherwise stretch a short file with
    // filler instead of reporting the shortage.
    if (QFileInfo(path).size() < bytes || !QFile::resize(path, bytes))
        return {};
    QStringList names;
    for (const QString& library : libraries)
        names.append(QFileInfo(library).fileName());
    return names;
}

struct IntakeRun
{
    double seconds = 0;
    long overBaselineKb = 0;
    QString digest;  // the reference's only
    // Stays false on each early return, and the other fields then mean nothing.
    bool ok = false;
};

IntakeRun runIntakeChild(const QString& self, const QString& archive, const QString& digest)
{
    QProcess child;
    child.start(self, {QStringLiteral("--intake-child"), archive, digest});
    child.waitForFinished(-1);
    const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
    IntakeRun run;
    // No output at all still splits into one empty field, so the count catches that case too. The
    // fourth field is not read, as the exit code already says whether the module was accepted.
    if (child.exitCode() != 0 || fields.size() != 4)
        return run;
    run.seconds = fields[0].toDouble();
    run.overBaselineKb = fields[2].toLong() - fields[1].toLong();
    run.ok = true;
    return run;
}

IntakeRun runReference(const QString& archive, const QString& output)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(OSA_INTAKE_REFERENCE), archive, QStringLiteral("opengl32software.dll"), output});
    python.waitForFinished(-1);
    // Done after the script has ended; the time used is the one the script prints, so the removal
    // does not count.
    QFile::remove(output);
    const QList<QByteArray> fields = python.readAllStandardOutput().trimmed().split(' ');
    IntakeRun run;
    if (python.exitCode() != 0 || fields.size() != 4)
        return run;
    run.seconds = fields[0].toDouble();
    run.overBaselineKb = fields[2].toLong() - fields[1].toLong();
    run.digest = QString::fromLatin1(fields[3]);
    run.ok = true;
    return run;
}

// One size: the intake and the reference alternate, which goes first switching every round, so
// that drift in the machine's load falls on both; the ratio is taken per pair.
bool benchIntakeOf(const QString& self, const QString& dir, const IntakeSize& size, const QString& libraryBytes)
{
    const qint64 moduleBytes = size.bytes;
    // Named after the byte count, which keeps the two sizes' archives apart in the shared
    // directory.
    const QString folder = QDir(dir).filePath(QString::number(moduleBytes));
    QDir().mkpath(folder);
    const QString member = QDir(folder).filePath(QStringLiteral("opengl32software.dll"));
    // Runs inside the folder so that the member is stored under its bare name, the one the
    // reference asks for. The && chain reaches echo only if each step worked, and -q keeps zip
    // from printing, so the output is exactly "ok".
    if (runShell(QStringLiteral("head -c %1 '%2' > '%3' && zip -9 -q module.zip opengl32software.dll && rm '%3' && echo ok")
                     .arg(moduleBytes)
                     .arg(libraryBytes, member),
                 folder)
        != QLatin1String("ok")) {
        std::printf("could not build the %lld MiB module archive (zip missing?)\n", moduleBytes >> 20);
        return false;
    }
    const QString archive = QDir(folder).filePath(QStringLiteral("module.zip"));
    const QString output = QDir(folder).filePath(QStringLiteral("reference.out"));
    // An extra run that enters none of the medians: it supplies the digest the intake is told to
    // accept, and it reads the archive once before anything is timed.
    const IntakeRun first = runReference(archive, output);
    if (!first.ok) {
        std::printf("the Python reference failed (is /usr/bin/python3 there?)\n");
        return false;
    }

    std::vector<double> library;
    std::vector<double> reference;
    std::vector<double> ratios;
    long libraryWorstKb = 0;
    long referenceWorstKb = 0;
    for (int round = 0; round < size.rounds; ++round) {
        IntakeRun ours;
        IntakeRun theirs;
        if (round % 2 == 0) {
            ours = runIntakeChild(self, archive, first.digest);
            theirs = runReference(archive, output);
        } else {
            theirs = runReference(archive, output);
            ours = runIntakeChild(self, archive, first.digest);
        }
        // Comparing the digest with the first run's shows that the reference still reads the same
        // member. One bad run ends this size, as dropping it would leave the rounds unpaired.
        if (!ours.ok || !theirs.ok || theirs.digest != first.digest) {
            std::printf("intake run failed (library %d, reference %d)\n", ours.ok, theirs.ok);
            return false;
        }
        library.push_back(ours.seconds);
        reference.push_back(theirs.seconds);
        // Below 1 means the library was faster: 0.30 s against 0.40 s gives 0.75.
        ratios.push_back(ours.seconds / theirs.seconds);
        // The maximum, not the median, because the memory target is a ceiling that each run has to
        // keep.
        libraryWorstKb = std::max(libraryWorstKb, ours.overBaselineKb);
        referenceWorstKb = std::max(referenceWorstKb, theirs.overBaselineKb);
    }
    const double ratio = median(ratios);
    const double overMiB = libraryWorstKb / 1024.0;
    std::printf("intake of a %lld MiB module of real shared libraries (zip -9: %.1f MiB), %d interleaved pairs:\n",
                moduleBytes >> 20, QFileInfo(archive).size() / 1048576.0, size.rounds);
    std::printf("  library intake (inflate, CRC, SHA-256, write): median %.1f ms\n", median(library) * 1000);
    std::printf("  Python zipfile + hashlib streaming:            median %.1f ms\n", median(reference) * 1000);
    // The verdict uses the unrounded ratio, so 1.0004 prints as 1.000 and still counts as MISSED.
    std::printf("  ratio intake/python: median %.3f, spread %.3f-%.3f (target <= 1.00) %s\n", ratio,
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                ratio <= 1.0 ? "MET" : "MISSED");
    std::printf("  intake peak memory over baseline: %.1f MiB, worst of the runs (target <= 16 MiB) %s"
                " [Python: %.1f MiB]\n",
                overMiB, overMiB <= 16.0 ? "MET" : "MISSED", referenceWorstKb / 1024.0);
    return true;
}

void benchIntake(const QString& self)
{
    QTemporaryDir dir;
    const QString libraryBytes = dir.filePath(QStringLiteral("libraries.bin"));
    const QStringList libraries = writeRealLibraryBytes(libraryBytes, kLargeModule.bytes);
    if (libraries.isEmpty()) {
        std::printf("the system's shared libraries give less than %lld MiB\n", kLargeModule.bytes >> 20);
        return;
    }
    std::printf("intake module: %s concatenated, cut at %lld MiB\n", qPrintable(libraries.join(QStringLiteral(", "))),
                kLargeModule.bytes >> 20);
    // Small first; a failure there also skips the large size.
    for (const IntakeSize& size : {kSmallModule, kLargeModule}) {
        if (!benchIntakeOf(self, dir.path(), size, libraryBytes))
            return;
    }
}

void benchDownload()
{
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
    const QByteArray body = moduleLikeBytes(kDownloadBytes);

    // The server gets a thread of its own, as it would be a machine of its own for curl.
    QThread serverThread;
    QObject serverContext;
    // Calls invoked on this object now run in the server's thread, so the server is created, and
    // later deleted, in the thread that handles its events.
    serverContext.moveToThread(&serverThread);
    serverThread.start();
    OsaTest::LocalHttpServer* server = nullptr;
    // Blocks until the lambda is done, which makes the captures by reference sound and leaves
    // server set for the line that asks for its URL. The thread must already be running, or the
    // call would wait forever.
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
        // The lambda refers to this round's loop and status, so it must be disconnected before
        // they go out of scope.
        QObject::disconnect(connection);
        if (status != 0) {
            std::printf("download failed with status %d\n", status);
            break;
        }
        // Both values go into one arg() call, so a percent sign in the path or URL is not taken
        // for a place marker.
        curl.push_back(timeShell(QStringLiteral("curl -s -o '%1' '%2'").arg(dir.filePath(QStringLiteral("curl.bin")), url.toString())));
    }
    // Has to come before quit(): the deletion needs the thread's event loop still running.
    QMetaObject::invokeMethod(
        &serverContext, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    // A QThread must have finished before it is destroyed at the end of this function.
    serverThread.wait();
    if (manager.size() != static_cast<std::size_t>(kRounds) || curl.empty())
        return;
    const double mib = kDownloadBytes / 1048576.0;
    // A ratio of medians, unlike the intake's median of ratios, and of speeds, so higher is
    // better: 0.50 s against curl's 0.45 s is 512 against 569 MiB/s, or 0.90.
    const double ratio = (mib / median(manager)) / (mib / median(curl));
    std::printf("download of %.0f MiB from the local server, median of %d:\n", mib, kRounds);
    std::printf("  DownloadManager: %.0f MiB/s\n", mib / median(manager));
    std::printf("  curl:            %.0f MiB/s\n", mib / median(curl));
    std::printf("  ratio manager/curl: %.2f (target >= 0.80) %s\n", ratio, ratio >= 0.8 ? "MET" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    // Read when QApplication is constructed, so it must be set before that; no display is needed
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Program name, flag, archive and digest make four. Child mode returns before the benchmarks
    // below, otherwise each child would start the whole run again.
    if (args.size() == 4 && args.at(1) == QLatin1String("--intake-child"))
        return intakeChild(args.at(2), args.at(3));
    QTemporaryDir home;
    // Set before the intake children are started, since they inherit this environment;
    // benchDownload() later puts its own directory in its place.
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    benchIntake(QCoreApplication::applicationFilePath());
    benchDownload();
    // Missed targets and failed runs show in the printed text, not in the exit code.
    return 0;
}
