#pragma once
// Google Benchmark's console table, followed by every declared figure beside its baseline:
// the medians of the repetitions (a single run's value when there is one run), their ratio and
// whether the ratio is within its target. The machine is shared, so only medians are compared.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class ComparisonReporter : public benchmark::ConsoleReporter {
public:
    // What is compared: the real time per iteration when counter is empty, else that counter.
    struct Comparison {
        std::string figure;
        std::string baseline;
        double target;  // the largest acceptable ratio, 0 for none
        std::string counter;
    };

    // Colours only on a terminal.
    ComparisonReporter();

    // Declares a comparison; the benchmarks are named as registered (without "/real_time").
    static void Compare(const Comparison& comparison);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Measured {
        double seconds = 0;
        double itemsPerSecond = 0;
        std::map<std::string, double> counters;
        bool fromMedian = false;
    };

    void Keep(const Run& run);
    void PrintComparison(const Comparison& comparison) const;
    static double Quantity(const Comparison& comparison, const Measured& entry);
    static std::string Value(const Comparison& comparison, const Measured& entry);

    std::map<std::string, Measured> measured;
};
