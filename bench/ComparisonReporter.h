#pragma once
// Measures each declared comparison and prints it. The machine is shared and its speed swings
// between runs, so a figure is never compared with a floor measured at another time: every
// round measures all sides of a comparison one after the other (the order turning each round),
// a ratio is taken per round, and what is printed is the median of those ratios with their
// spread (lowest and highest). A timed side runs in batches long enough to time (calibrated
// once); the allocations per operation are counted in one more batch when the executable can
// count them.

#include <cstdint>
#include <string>
#include <vector>

#include "Registration.h"

class ComparisonReporter {
public:
    struct Options {
        int rounds = 9;
        double batchSeconds = 0.02;
        std::string filter;  // only rows containing it; empty for all
    };

    explicit ComparisonReporter(Options options);

    // How many heap allocations the process has made so far.
    static void CountAllocationsWith(std::uint64_t (*counter)());

    // Measures and prints every comparison; returns how many missed their target or could not
    // be measured.
    int Run(const std::vector<Comparison>& comparisons) const;

private:
    struct Side {
        double median = 0;                 // per operation (seconds) or the quantity
        std::vector<double> values;        // one a round
        double allocations = -1;           // per operation, -1 when not counted
        long iterations = 1;               // a batch
    };

    int Measure(const Comparison& comparison) const;
    long Calibrate(const Measured& side) const;
    double OneRound(const Measured& measured, long iterations) const;
    double Allocations(const Measured& measured, long iterations) const;
    static std::string Shown(const Measured& measured, double value);

    Options options;
};
