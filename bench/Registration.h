#pragma once
// What a benchmark file declares: a figure and what it is compared with (its floor first, then
// peers), each side either an operation that is timed or a quantity that is measured. Files
// declare a Registration at namespace scope; main runs them all once every static object of the
// program (the class registrars and translations of the component among them) exists.

#include <functional>
#include <string>
#include <vector>

struct Measured {
    std::string name;
    // Timed: one operation, repeated in batches. Or measured: one value a round (in unit).
    std::function<void()> once;
    std::function<double()> quantity;
    std::string unit;
};

struct Comparison {
    std::string row;
    Measured figure;
    std::vector<Measured> against;  // the floor, then peers
    double target = 0;              // the largest ratio to the floor accepted; 0 for none
    std::string targetText;         // how the target is written when it is not "<= Nx"
    int rounds = 0;                 // 0: as many as the run asks for
};

class Registration {
public:
    explicit Registration(void (*add)());
    static void AddAll();

    static void Compare(Comparison comparison);
    static std::vector<Comparison>& Declared();
};
