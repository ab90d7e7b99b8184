// Runs the benchmarks given on the command line (Google Benchmark's flags) and prints every
// figure beside its baseline.

#include <benchmark/benchmark.h>

#include "ComparisonReporter.h"
#include "Registration.h"

int main(int argc, char** argv) {
    Registration::AddAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ComparisonReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
