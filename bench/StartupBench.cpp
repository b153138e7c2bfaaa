// The start-up check's own cost: InitializeOpengl on the good path against the bare capability
// probe it has to run anyway, and the strict check's device list against the tolerant check.
// Needs an X display with OpenGL (run it under xvfb-run).

#include "BenchSupport.h"

#include <LocalHttpServer.h>
#include <OglManager.h>
#include <OpenglSwitcherAPI.h>
#include <ScenarioServices.h>
#include <TestEnvironment.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace Zephra::App;

struct Services
{
    std::shared_ptr<OsaScenario::MemorySettingsManager> settings = std::make_shared<OsaScenario::MemorySettingsManager>();
    std::shared_ptr<OsaScenario::ScenarioCustomization> customization =
        std::make_shared<OsaScenario::ScenarioCustomization>("", "mailto:support@zephra.example");
    std::shared_ptr<OsaScenario::ScenarioLinks> links =
        std::make_shared<OsaScenario::ScenarioLinks>(std::map<int, QString>{{73, QStringLiteral("https://zephra.example")}});
};

// Each iteration probes afresh, as the first check of a process does; the kept answer is dropped.
void BM_BareProbe(benchmark::State& state)
{
    auto& probe = Zephra::Ogl::OglManager::GetInstance();
    for (auto _ : state) {
        probe.Refresh();
        benchmark::DoNotOptimize(probe.GetOglVersion());
    }
}

void initializeLoop(benchmark::State& state, InitializationStrategy strategy, bool freshProbe)
{
    Services services;
    auto& probe = Zephra::Ogl::OglManager::GetInstance();
    for (auto _ : state) {
        if (freshProbe)
            probe.Refresh();
        const OpenglStatus status =
            InitializeOpengl(services.settings, services.customization, services.links, nullptr, strategy);
        if (status != OpenglStatus::Ok) {
            state.SkipWithError("the check did not pass");
            break;
        }
    }
}

void BM_TolerantCheck(benchmark::State& state)
{
    initializeLoop(state, InitializationStrategy::Tolerant, true);
}

void BM_StrictCheckThousandLines(benchmark::State& state)
{
    initializeLoop(state, InitializationStrategy::Strict, true);
}

// With the kept probe answer: what the check adds on top of a probe that costs nothing.
void BM_BareProbeKept(benchmark::State& state)
{
    auto& probe = Zephra::Ogl::OglManager::GetInstance();
    for (auto _ : state)
        benchmark::DoNotOptimize(probe.GetOglVersion());
}

void BM_TolerantCheckKept(benchmark::State& state)
{
    initializeLoop(state, InitializationStrategy::Tolerant, false);
}

constexpr int Repetitions = 7;
BENCHMARK(BM_BareProbe)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions)->MinTime(0.5);
BENCHMARK(BM_TolerantCheck)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions)->MinTime(0.5);
BENCHMARK(BM_StrictCheckThousandLines)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions)->MinTime(0.5);
BENCHMARK(BM_BareProbeKept)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);
BENCHMARK(BM_TolerantCheckKept)->Unit(benchmark::kMicrosecond)->Repetitions(Repetitions);

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Times two calls back to back, alternating which goes first, so that drift and the after-effects
// of the previous context hit both alike; returns the median of each, in microseconds.
std::pair<double, double> pairedMedians(int pairs, const std::function<void()>& first, const std::function<void()>& second)
{
    std::vector<double> a;
    std::vector<double> b;
    auto timed = [](const std::function<void()>& call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            a.push_back(timed(first));
            b.push_back(timed(second));
        } else {
            b.push_back(timed(second));
            a.push_back(timed(first));
        }
    }
    return {medianOf(a), medianOf(b)};
}

QByteArray thousandLineList()
{
    QByteArray list;
    for (int i = 0; i < 1000; ++i)
        list += "Vendor " + QByteArray::number(i) + " Graphics Adapter Series " + QByteArray::number(i * 7) + '\n';
    return list;
}

// The library reads the server address once at load, so the measuring process is started with
// it in its environment while this process serves the list.
int serveAndMeasure(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    OsaTest::LocalHttpServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the local HTTP server\n");
        return 1;
    }
    server.serve(QStringLiteral("/dl/support/DevicesList"), thousandLineList());

    QProcess measuring;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENGL_SWITCHER_DOWNLOAD_SERVER"), server.baseUrl());
    environment.insert(QStringLiteral("OSA_BENCH_MEASURE"), QStringLiteral("1"));
    measuring.setProcessEnvironment(environment);
    measuring.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&measuring, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &app, &QCoreApplication::exit);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    measuring.start(QCoreApplication::applicationFilePath(), arguments);
    if (!measuring.waitForStarted())
        return 1;
    return app.exec();
}

int measure(int argc, char** argv)
{
    OsaTest::IsolatedHome home;
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZephraBench"));
    QCoreApplication::setApplicationName(QStringLiteral("StartupBench"));

    if (Zephra::Ogl::OglManager::GetInstance().GetOglVersion() < Zephra::Ogl::Gl3) {
        std::fprintf(stderr, "no OpenGL 3 context: run under xvfb-run with Mesa\n");
        return 1;
    }
    std::printf("renderer: %s\n", Zephra::Ogl::OglManager::GetInstance().GetRenderer().c_str());

    const auto medians = OsaBench::runBenchmarks(argc, argv);
    auto median = [&medians](const char* name) {
        const auto found = medians.find(name);
        return found == medians.end() ? 0.0 : found->second;
    };

    auto& probe = Zephra::Ogl::OglManager::GetInstance();
    Services services;
    auto bareProbe = [&probe] {
        probe.Refresh();
        benchmark::DoNotOptimize(probe.GetOglVersion());
    };
    auto check = [&](InitializationStrategy strategy) {
        return [&services, &probe, strategy] {
            probe.Refresh();
            InitializeOpengl(services.settings, services.customization, services.links, nullptr, strategy);
        };
    };
    const auto [tolerant, bare] = pairedMedians(400, check(InitializationStrategy::Tolerant), bareProbe);
    const auto [strict, tolerantAgain] =
        pairedMedians(200, check(InitializationStrategy::Strict), check(InitializationStrategy::Tolerant));

    // A fresh context varies by 10-20 % from run to run, more than the check adds, so the ratios
    // come from the paired calls; the separate runs above give the absolute timings.
    std::printf("\nPaired medians (calls alternated back to back):\n");
    OsaBench::printRatio("tolerant InitializeOpengl / bare probe (400 pairs)", tolerant, bare, 1.05);
    OsaBench::printAddedMilliseconds("strict (1,000-line list) - tolerant (200 pairs)", strict, tolerantAgain, 10.0);
    std::printf("RESULT with the kept probe answer: tolerant InitializeOpengl %.2f us, probe %.3f us\n",
                median("BM_TolerantCheckKept"), median("BM_BareProbeKept"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("OSA_BENCH_MEASURE"))
        return measure(argc, argv);
    return serveAndMeasure(argc, argv);
}
