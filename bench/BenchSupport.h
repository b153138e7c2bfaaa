#pragma once

#include <map>
#include <string>

namespace OsaBench {

// Runs the registered benchmarks with Google Benchmark's console output and returns the median
// real time per iteration, in microseconds, of each benchmark by its name.
std::map<std::string, double> runBenchmarks(int argc, char** argv);

// Prints "<label>: <a> / <b> = <ratio> (target <= <target>)" and whether the target is met.
void printRatio(const std::string& label, double numerator, double denominator, double target);

// Prints "<label>: <a> - <b> = <difference> ms (target <= <target> ms)" and whether the target is met.
void printAddedMilliseconds(const std::string& label, double withUs, double withoutUs, double targetMs);

} // namespace OsaBench
