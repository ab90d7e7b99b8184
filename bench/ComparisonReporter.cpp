/*
 * Calibrates, measures and prints each comparison, and counts the rows that miss. Run hands each
 * row the filter lets through to Measure, which settles a batch size per side, gathers one value
 * per side in each round, and only then takes medians and counts allocations. Values and ratios
 * live within one Measure call, while the allocation counter is shared by every reporter in the
 * process. A side that throws a standard exception ends its own row, and Run goes on to the next.
 */
#include "ComparisonReporter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

namespace {

// Null until CountAllocationsWith is called, and while it is null Allocations answers -1 and no
// allocation line is printed.
std::uint64_t (*allocationCounter)() = nullptr;

using Clock = std::chrono::steady_clock;

// Takes its own copy because it sorts, so the caller's values keep their round order. The vector
// must not be empty. An even count averages the middle two: 4, 1, 3, 2 gives 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Duration(double seconds) {
    const char* units[] = {"s", "ms", "us", "ns"};
    int unit = 0;
    // Scales up until the number reaches 1 or the units run out: 0.00025 becomes 0.25, then 250,
    // and prints as "250 us". Zero ends as "0 ns".
    while (unit < 3 && std::fabs(seconds) < 1) {
        seconds *= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %s", seconds, units[unit]);
    return text;
}

// In format, or else in three significant digits, and whole from 1,000 on rather than with an
// exponent.
std::string Number(double value, const char* format = nullptr) {
    if (format == nullptr) format = std::fabs(value) >= 1000 ? "%.0f" : "%.3g";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

ComparisonReporter::ComparisonReporter(Options options) : options(std::move(options)) {}

void ComparisonReporter::CountAllocationsWith(std::uint64_t (*counter)()) { allocationCounter = counter; }

int ComparisonReporter::Run(const std::vector<Comparison>& comparisons) const {
    std::printf("%-58s %-11s %-34s %-11s %-8s %-15s %s\n", "figure", "value", "against", "value", "ratio",
                "spread", "target");
    int missed = 0;
    for (const Comparison& comparison : comparisons) {
        if (!options.filter.empty() && comparison.row.find(options.filter) == std::string::npos) continue;
        // A side that cannot be measured (a child that failed) counts as a missed target.
        try {
            missed += Measure(comparison);
        } catch (const std::exception& e) {
            std::printf("%-58s not measured: %s\n", comparison.row.c_str(), e.what());
            ++missed;
        }
    }
    return missed;
}

// Grows the batch until it lasts batchSeconds. With 0.02 s wanted and a first call of 0.001 s, the
// next batch is 0.02 / 0.001 * 1.2 = 24 calls, which takes about 0.024 s and is accepted. A
// quantity has no batch and gets 1.
long ComparisonReporter::Calibrate(const Measured& side) const {
    if (!side.once) return 1;
    side.once();  // warm: first-time costs (caches, lazily made objects) are not measured
    long iterations = 1;
    for (;;) {
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i) side.once();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds >= options.batchSeconds || iterations >= (1L << 24)) return iterations;
        const double wanted = seconds > 0 ? options.batchSeconds / seconds * iterations * 1.2 : iterations * 10.0;
        // At least doubling guarantees progress, and the limit of a hundredfold keeps one
        // unusually short timing from producing an enormous batch.
        iterations = std::max(iterations * 2, static_cast<long>(std::min(wanted, iterations * 100.0)));
    }
}

double ComparisonReporter::OneRound(const Measured& measured, long iterations) const {
    if (!measured.once) return measured.quantity();
    const auto start = Clock::now();
    for (long i = 0; i < iterations; ++i) measured.once();
    return std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(iterations);
}

// Runs a batch of its own after the rounds and divides the counter's rise by the calls: 48
// allocations over 24 calls give 2. The -1 marks a side that was not counted, as distinct from a
// true 0.
double ComparisonReporter::Allocations(const Measured& measured, long iterations) const {
    if (allocationCounter == nullptr || !measured.once) return -1;
    const std::uint64_t before = allocationCounter();
    for (long i = 0; i < iterations; ++i) measured.once();
    return static_cast<double>(allocationCounter() - before) / static_cast<double>(iterations);
}

std::string ComparisonReporter::Shown(const Measured& measured, double value) {
    return measured.once ? Duration(value) : Number(value) + " " + measured.unit;
}

int ComparisonReporter::Measure(const Comparison& comparison) const {
    // Index 0 is the figure and index a + 1 is against[a]; sides and value follow the same layout.
    // The pointers refer into comparison, which outlives them.
    std::vector<const Measured*> measured{&comparison.figure};
    for (const Measured& other : comparison.against) measured.push_back(&other);
    std::vector<Side> sides(measured.size());
    for (std::size_t s = 0; s < sides.size(); ++s) sides[s].iterations = Calibrate(*measured[s]);

    const int rounds = comparison.rounds > 0 ? comparison.rounds : options.rounds;
    std::vector<std::vector<double>> ratios(comparison.against.size());
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> value(sides.size());
        for (std::size_t step = 0; step < sides.size(); ++step) {
            // Rotates the starting side: three sides run 0 1 2, then 1 2 0, then 2 0 1. Storing by
            // s rather than step keeps each value with its side.
            const std::size_t s = (step + static_cast<std::size_t>(round)) % sides.size();
            value[s] = OneRound(*measured[s], sides[s].iterations);
        }
        for (std::size_t s = 0; s < sides.size(); ++s) sides[s].values.push_back(value[s]);
        for (std::size_t a = 0; a < ratios.size(); ++a) ratios[a].push_back(value[a + 1] > 0 ? value[0] / value[a + 1] : 0);
    }
    for (std::size_t s = 0; s < sides.size(); ++s) {
        sides[s].median = Median(sides[s].values);
        sides[s].allocations = Allocations(*measured[s], sides[s].iterations);
    }

    int missed = 0;
    for (std::size_t a = 0; a < ratios.size(); ++a) {
        // The median of the ratios can differ from the ratio of the printed medians: 2, 4, 9
        // against 1, 4, 3 gives ratios 2, 1, 3 and so 2, while the medians give 4 / 3.
        const double ratio = Median(ratios[a]);
        const auto [low, high] = std::minmax_element(ratios[a].begin(), ratios[a].end());
        std::string verdict = "-";
        // Only the first peer is held to the target, so a comparison adds at most one miss. A
        // ratio equal to the target meets it.
        if (a == 0 && comparison.target > 0) {
            const bool met = ratio <= comparison.target;
            missed += met ? 0 : 1;
            const std::string target = comparison.targetText.empty() ? "<= " + Number(comparison.target) + "x"
                                                                      : comparison.targetText;
            verdict = target + (met ? " met" : " MISSED");
        }
        std::printf("%-58s %-11s %-34s %-11s %-8s %-15s %s\n", a == 0 ? comparison.row.c_str() : "",
                    a == 0 ? Shown(comparison.figure, sides[0].median).c_str() : "",
                    ("/ " + measured[a + 1]->name).c_str(), Shown(*measured[a + 1], sides[a + 1].median).c_str(),
                    (Number(ratio) + "x").c_str(), ("[" + Number(*low) + "-" + Number(*high) + "]").c_str(),
                    verdict.c_str());
    }
    if (sides[0].allocations >= 0 && sides[1].allocations >= 0)
        std::printf("%-58s allocations per operation: %s against %s\n", "",
                    Number(sides[0].allocations, "%.1f").c_str(), Number(sides[1].allocations, "%.1f").c_str());
    // Shows a finished row at once even when the output goes to a pipe or file, where it would
    // otherwise wait in the buffer.
    std::fflush(stdout);
    return missed;
}
