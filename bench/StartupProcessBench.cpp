// Start-up as a host pays it, whole processes: the reference program against the smallest host
// with a tolerant check, and the strict check with three answers from a server on 127.0.0.1 (a
// 1,000-line list, a list just under the size cap, and an endless-looking answer over the cap)
// against the tolerant one. All of them run in turn in every round, in an order shuffled anew, so that
// drift hits them alike; each difference and ratio is taken within its round. Two more programs
// tell where a tolerant start's time goes: the host that loads the library without calling it
// (what loading alone costs), and the reference making one context more before its own, as the
// probe does (what the probe's context alone costs). The two lists also run as a maker's web server
// serves them, with an ETag and a Last-Modified: each start then asks with the validators of its
// cache and the unchanged list is answered with 304, beside the plain request that fetches it whole;
// the bytes on the wire of each are printed with the times.
// Needs an X display with OpenGL (bench/run-benchmark gives it one). Usage:
//   osa_bench_startup_process [rounds, default 40]

#include <LocalHttpServer.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <numeric>
#include <random>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

const QString kListPath = QStringLiteral("/dl/support/DevicesList");
constexpr qint64 kListCap = 4 * 1024 * 1024;  // the build's default
constexpr qint64 kOverCapAnswerBytes = 45 * 1000 * 1000;

QByteArray listOfLines(qint64 maximumBytes, int maximumLines)
{
    QByteArray list;
    for (int i = 0; i < maximumLines; ++i) {
        const QByteArray line = "Vendor " + QByteArray::number(i) + " Graphics Adapter Series "
                                + QByteArray::number(i * 7) + '\n';
        if (list.size() + line.size() > maximumBytes)
            break;
        list += line;
    }
    return list;
}

struct Lists
{
    QByteArray thousandLines = listOfLines(1 << 30, 1000);
    QByteArray underCap = listOfLines(kListCap - 64, 1 << 30);
};

// The servers live on a thread of their own, so that this thread can block in wait4 for the
// measured process and read its peak memory from the kernel's accounting.
class ServerThread : public QThread
{
public:
    explicit ServerThread(const Lists& lists) : m_lists(lists) {}

    // The base addresses of the servers once they listen; empty when one could not start.
    std::vector<QString> start()
    {
        QThread::start();
        return m_ready.get_future().get();
    }

    // What the servers have read and written so far, by the order of the addresses; valid while the thread runs.
    qint64 bytesOnTheWire(std::size_t server) const
    {
        return server < m_servers.size() ? m_servers[server]->bytesReceived() + m_servers[server]->bytesSent() : 0;
    }

protected:
    void run() override
    {
        OsaTest::LocalHttpServer thousand;
        OsaTest::LocalHttpServer underCap;
        OsaTest::LocalHttpServer overCap;
        OsaTest::LocalHttpServer thousandValidated;
        OsaTest::LocalHttpServer underCapValidated;
        m_servers = {&thousand, &underCap, &overCap, &thousandValidated, &underCapValidated};
        for (OsaTest::LocalHttpServer* server : m_servers) {
            if (!server->start()) {
                m_ready.set_value({});
                return;
            }
        }
        thousand.serve(kListPath, m_lists.thousandLines);
        underCap.serve(kListPath, m_lists.underCap);
        // Chunked, so that the length is not known before the body: the answer must be refused as it streams.
        overCap.stream(kListPath, "Vendor 12345 Graphics Adapter Series 86415\n", kOverCapAnswerBytes, true);
        // The validators as a static web server makes them, from the file's time and size.
        const QByteArray lastModified = "Thu, 24 Dec 2026 08:00:00 GMT";
        thousandValidated.serveWithValidators(kListPath, m_lists.thousandLines,
                                              "\"676a6c80-" + QByteArray::number(m_lists.thousandLines.size(), 16) + '"', lastModified);
        underCapValidated.serveWithValidators(kListPath, m_lists.underCap,
                                              "\"676a6c80-" + QByteArray::number(m_lists.underCap.size(), 16) + '"', lastModified);
        std::vector<QString> bases;
        for (const OsaTest::LocalHttpServer* server : m_servers)
            bases.push_back(server->baseUrl());
        m_ready.set_value(bases);
        exec();
        m_servers.clear();
    }

private:
    const Lists& m_lists;
    std::vector<OsaTest::LocalHttpServer*> m_servers;
    std::promise<std::vector<QString>> m_ready;
};

struct Arm
{
    std::string label;
    std::string program;
    std::vector<std::string> arguments;
    std::string server;  // download server of the host; empty for the reference
    std::string home;    // a home of its own, so each strict arm keeps the cache its list leaves
    int serverIndex = -1;  // which of the servers it asks, for the bytes on the wire
};

struct Run
{
    double milliseconds = 0;
    double peakMiB = 0;
    double wireBytes = 0;  // HTTP bytes both ways, headers included, of the arm's server during the run
    bool ok = false;
};

std::vector<std::string> environmentFor(const Arm& arm)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        for (const char* replaced : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=",
                                     "OPENGL_SWITCHER_DOWNLOAD_SERVER=", "QT_QPA_PLATFORM="}) {
            if (variable.rfind(replaced, 0) == 0)
                goto skip;
        }
        result.push_back(variable);
    skip:;
    }
    result.push_back("HOME=" + arm.home);
    result.push_back("XDG_DATA_HOME=" + arm.home + "/data");
    result.push_back("XDG_CONFIG_HOME=" + arm.home + "/config");
    result.push_back("XDG_CACHE_HOME=" + arm.home + "/cache");
    result.push_back("QT_QPA_PLATFORM=xcb");
    // Every host arm is pointed at a server; the tolerant one never asks it.
    result.push_back("OPENGL_SWITCHER_DOWNLOAD_SERVER=" + (arm.server.empty() ? std::string("http://127.0.0.1:9") : arm.server));
    return result;
}

Run runOnce(const Arm& arm)
{
    std::vector<std::string> environment = environmentFor(arm);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{arm.program};
    words.insert(words.end(), arm.arguments.begin(), arm.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    Run run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    run.peakMiB = usage.ru_maxrss / 1024.0;  // the kernel's high-water mark of the resident set, VmHWM
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

struct Spread
{
    double median, low, high, minimum, maximum;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const auto at = [&values](double quantile) {
        const double position = quantile * double(values.size() - 1);
        const auto below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    };
    return {at(0.5), at(0.25), at(0.75), values.front(), values.back()};
}

void printGoal(const char* label, const std::vector<double>& values, const char* unit, double goal, int decimals)
{
    const Spread s = spreadOf(values);
    std::printf("RESULT %s: median %.*f%s (quartiles %.*f to %.*f, range %.*f to %.*f; %zu rounds), goal <= %.*f%s %s\n",
                label, decimals, s.median, unit, decimals, s.low, decimals, s.high, decimals, s.minimum, decimals,
                s.maximum, values.size(), decimals, goal, unit, s.median <= goal ? "MET" : "NOT MET");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X display: run it through bench/run-benchmark\n");
        return 2;
    }

    const Lists lists;
    ServerThread servers(lists);
    const std::vector<QString> bases = servers.start();
    if (bases.size() != 5) {
        std::fprintf(stderr, "cannot start the local HTTP servers\n");
        return 1;
    }
    QTemporaryDir homes;
    const std::string dir = QCoreApplication::applicationDirPath().toStdString();
    const std::string reference = dir + "/osa_bench_startup_reference";
    const std::string host = dir + "/osa_bench_startup_host";
    auto home = [&homes](const char* name) {
        const QString path = homes.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        return path.toStdString();
    };
    enum { Reference, Tolerant, Thousand, UnderCap, OverCap, LinkedOnly, TwoContexts, Thousand304, UnderCap304, ArmCount };
    const std::vector<Arm> arms{
        {"reference", reference, {}, {}, home("reference")},
        {"tolerant", host, {"0"}, {}, home("tolerant")},
        {"strict, 1,000 lines", host, {"1"}, bases[0].toStdString(), home("thousand"), 0},
        {"strict, list under the cap", host, {"1"}, bases[1].toStdString(), home("undercap"), 1},
        {"strict, answer over the cap", host, {"1"}, bases[2].toStdString(), home("overcap"), 2},
        {"library loaded, not called", host, {"linked-only"}, {}, home("linked")},
        {"reference, two contexts", reference, {"two-contexts"}, {}, home("two-contexts")},
        {"strict, 1,000 lines, 304", host, {"1"}, bases[3].toStdString(), home("thousand-304"), 3},
        {"strict, under the cap, 304", host, {"1"}, bases[4].toStdString(), home("undercap-304"), 4},
    };

    // One round not counted: the page cache, the servers' first connection and each strict arm's cache file.
    for (const Arm& arm : arms) {
        if (!runOnce(arm).ok) {
            std::fprintf(stderr, "the %s run failed (not Ok, or no context)\n", arm.label.c_str());
            return 1;
        }
    }

    std::vector<std::vector<Run>> runs(ArmCount);
    // A fresh order each round: a fixed rotation would keep the same predecessor before each program,
    // and what one leaves behind (the servers still busy, pages evicted) would always hit the same one.
    std::mt19937 shuffler(20261224);
    std::vector<int> order(ArmCount);
    std::iota(order.begin(), order.end(), 0);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffler);
        for (const int arm : order) {
            const qint64 wireBefore = servers.bytesOnTheWire(std::size_t(arms[arm].serverIndex));
            Run run = runOnce(arms[arm]);
            // The server's thread may still be writing its last bytes' account when the host has ended.
            QThread::usleep(arms[arm].serverIndex >= 0 ? 2000 : 0);
            run.wireBytes = double(servers.bytesOnTheWire(std::size_t(arms[arm].serverIndex)) - wireBefore);
            if (!run.ok) {
                std::fprintf(stderr, "the %s run failed in round %d\n", arms[arm].label.c_str(), round);
                return 1;
            }
            runs[arm].push_back(run);
        }
    }

    std::printf("Whole processes under this X server, %d rounds of the %d, each round in a new order\n", rounds, int(ArmCount));
    for (int arm = 0; arm < ArmCount; ++arm) {
        std::vector<double> times;
        std::vector<double> peaks;
        for (const Run& run : runs[arm]) {
            times.push_back(run.milliseconds);
            peaks.push_back(run.peakMiB);
        }
        std::printf("  %-28s median %7.1f ms, peak resident %6.1f MiB\n", arms[arm].label.c_str(),
                    spreadOf(times).median, spreadOf(peaks).median);
    }
    auto perRound = [&runs](int arm, int against, auto&& of) {
        std::vector<double> values;
        for (std::size_t i = 0; i < runs[arm].size(); ++i)
            values.push_back(of(runs[arm][i], runs[against][i]));
        return values;
    };
    const auto ratio = [](const Run& a, const Run& b) { return a.milliseconds / b.milliseconds; };
    const auto added = [](const Run& a, const Run& b) { return a.milliseconds - b.milliseconds; };
    const auto addedMemory = [](const Run& a, const Run& b) { return a.peakMiB - b.peakMiB; };
    const double underCapMiB = lists.underCap.size() / (1024.0 * 1024.0);

    printGoal("whole process, tolerant host / reference", perRound(Tolerant, Reference, ratio), "", 1.02, 3);
    const Spread loading = spreadOf(perRound(LinkedOnly, Reference, ratio));
    std::printf("  (the library loaded but not called / reference: median %.3f, quartiles %.3f to %.3f)\n", loading.median,
                loading.low, loading.high);
    const Spread probeContext = spreadOf(perRound(TwoContexts, Reference, ratio));
    std::printf("  (the reference with the probe's context before its own / reference: median %.3f, quartiles %.3f to %.3f)\n",
                probeContext.median, probeContext.low, probeContext.high);
    const Spread beyondContext = spreadOf(perRound(Tolerant, TwoContexts, ratio));
    std::printf("  (tolerant host / the reference with two contexts: median %.3f, quartiles %.3f to %.3f)\n",
                beyondContext.median, beyondContext.low, beyondContext.high);
    printGoal("whole process, strict with a 1,000-line list - tolerant", perRound(Thousand, Tolerant, added), " ms", 5.0, 1);
    printGoal("whole process, strict with a list under the cap - tolerant", perRound(UnderCap, Tolerant, added), " ms",
              15.0, 1);
    std::printf("  (the list under the cap: %d bytes, %.2f MiB)\n", int(lists.underCap.size()), underCapMiB);
    printGoal("whole process, strict with a list under the cap, peak memory added", perRound(UnderCap, Tolerant, addedMemory),
              " MiB", underCapMiB + 8.0, 1);
    printGoal("whole process, strict with a 45 MB answer (refused) - tolerant", perRound(OverCap, Tolerant, added), " ms",
              40.0, 1);
    printGoal("whole process, strict with a 45 MB answer (refused), peak memory added",
              perRound(OverCap, Tolerant, addedMemory), " MiB", 8.0, 1);

    // The same unchanged list, fetched whole by a plain request, and answered 304 to the validators of the cache.
    const auto bytes = [&runs](int arm) {
        std::vector<double> values;
        for (const Run& run : runs[arm])
            values.push_back(run.wireBytes);
        return spreadOf(values).median;
    };
    for (const auto& [label, plain, conditional] :
         {std::tuple<const char*, int, int>{"1,000-line list", Thousand, Thousand304},
          std::tuple<const char*, int, int>{"list under the cap", UnderCap, UnderCap304}}) {
        std::vector<double> plainTimes;
        std::vector<double> conditionalTimes;
        for (std::size_t i = 0; i < runs[plain].size(); ++i) {
            plainTimes.push_back(runs[plain][i].milliseconds);
            conditionalTimes.push_back(runs[conditional][i].milliseconds);
        }
        const Spread saved = spreadOf(perRound(plain, conditional, added));
        const Spread relative = spreadOf(perRound(conditional, plain, ratio));
        std::printf("RESULT strict start, %s unchanged: bytes on the wire %.0f plain (200) -> %.0f conditional (304), %.1fx "
                    "fewer; time %.1f ms -> %.1f ms, saved %.1f ms (quartiles %.1f to %.1f), conditional / plain %.3f\n",
                    label, bytes(plain), bytes(conditional), bytes(plain) / std::max(1.0, bytes(conditional)),
                    spreadOf(plainTimes).median, spreadOf(conditionalTimes).median, saved.median, saved.low, saved.high,
                    relative.median);
    }
    // An unchanged list sends no body: such a start should cost little more than the request's round trip.
    printGoal("whole process, strict with a 1,000-line list answered 304 - tolerant", perRound(Thousand304, Tolerant, added),
              " ms", 3.0, 1);
    printGoal("whole process, strict with a list under the cap answered 304 - tolerant",
              perRound(UnderCap304, Tolerant, added), " ms", 15.0, 1);

    servers.quit();
    servers.wait();
    return 0;
}
