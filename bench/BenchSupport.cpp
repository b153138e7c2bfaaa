/*
 * Runs the registered benchmarks through a console reporter that also keeps the medians, and
 * prints results against their targets. The reporter must outlive the run, since its map is copied
 * out only afterwards.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace OsaBench {

namespace {

class MedianCollector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single repetitions and the other aggregates are passed over, so a benchmark run
            // without repetitions leaves no entry.
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            // The time comes in the benchmark's own unit, and the multiplier is that unit's count
            // per second: 250 us / 1e6 = 0.00025 s, stored as 250.
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // The bare function name leaves out suffixes such as the repetition count; runs
            // sharing it overwrite each other.
            medians[run.run_name.function_name] = seconds * 1e6;
        }
    }

    std::map<std::string, double> medians;
};

} // namespace

std::map<std::string, double> runBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    return collector.medians;
}

void printRatio(const std::string& label, double numerator, double denominator, double target)
{
    const double ratio = denominator > 0 ? numerator / denominator : 0;
    std::printf("RESULT %s: %.1f us / %.1f us = %.3f (target <= %.2f) %s\n", label.c_str(), numerator, denominator,
                ratio, target, ratio <= target ? "MET" : "NOT MET");
}

void printAddedMilliseconds(const std::string& label, double withUs, double withoutUs, double targetMs)
{
    const double addedMs = (withUs - withoutUs) / 1000.0;
    std::printf("RESULT %s: %.3f ms - %.3f ms = %.3f ms added (target <= %.1f ms) %s\n", label.c_str(), withUs / 1000.0,
                withoutUs / 1000.0, addedMs, targetMs, addedMs <= targetMs ? "MET" : "NOT MET");
}

} // namespace OsaBench
