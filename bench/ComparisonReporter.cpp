#include "ComparisonReporter.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

std::vector<ComparisonReporter::Comparison>& Declared() {
    static std::vector<ComparisonReporter::Comparison> comparisons;
    return comparisons;
}

std::string Duration(double seconds) {
    const char* units[] = {"s", "ms", "us", "ns"};
    int unit = 0;
    while (unit < 3 && std::fabs(seconds) < 1) {
        seconds *= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %s", seconds, units[unit]);
    return text;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

}  // namespace

ComparisonReporter::ComparisonReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void ComparisonReporter::Compare(const Comparison& comparison) { Declared().push_back(comparison); }

void ComparisonReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) Keep(run);
    ConsoleReporter::ReportRuns(runs);
}

void ComparisonReporter::Keep(const Run& run) {
    if (run.error_occurred) return;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    Measured& entry = measured[run.run_name.function_name];
    // A median replaces the single runs it summarises; other aggregates are not compared.
    if (run.run_type == Run::RT_Aggregate && !median) return;
    if (entry.fromMedian && !median) return;
    entry.fromMedian = median;
    entry.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    entry.counters.clear();
    for (const auto& [name, counter] : run.counters) entry.counters[name] = counter.value;
    const auto items = run.counters.find("items_per_second");
    entry.itemsPerSecond = items == run.counters.end() ? 0 : items->second.value;
}

void ComparisonReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %-12s %-44s %-12s %-9s %s\n", "figure", "median", "baseline", "median", "ratio",
                "target");
    for (const Comparison& comparison : Declared()) PrintComparison(comparison);
    std::fflush(stdout);
}

double ComparisonReporter::Quantity(const Comparison& comparison, const Measured& entry) {
    if (comparison.counter.empty()) return entry.seconds;
    const auto found = entry.counters.find(comparison.counter);
    return found == entry.counters.end() ? 0.0 : found->second;
}

std::string ComparisonReporter::Value(const Comparison& comparison, const Measured& entry) {
    const double value = Quantity(comparison, entry);
    return comparison.counter.empty() ? Duration(value) : Number(value) + " " + comparison.counter;
}

void ComparisonReporter::PrintComparison(const Comparison& comparison) const {
    const auto figure = measured.find(comparison.figure);
    const auto baseline = measured.find(comparison.baseline);
    // Benchmarks left out by --benchmark_filter have nothing to compare.
    if (figure == measured.end() || baseline == measured.end()) return;
    const double of = Quantity(comparison, figure->second);
    const double against = Quantity(comparison, baseline->second);
    const double ratio = against > 0 ? of / against : 0;
    std::string verdict = "-";
    if (comparison.target > 0)
        verdict = Number(comparison.target) + "x " + (ratio <= comparison.target ? "met" : "MISSED");
    std::printf("%-44s %-12s %-44s %-12s %-9s %s\n", comparison.figure.c_str(),
                Value(comparison, figure->second).c_str(), comparison.baseline.c_str(),
                Value(comparison, baseline->second).c_str(), (Number(ratio) + "x").c_str(), verdict.c_str());
    if (figure->second.itemsPerSecond > 0 && comparison.counter.empty())
        std::printf("%-44s %s/s, %s each\n", "", Number(figure->second.itemsPerSecond).c_str(),
                    Duration(1 / figure->second.itemsPerSecond).c_str());
}
