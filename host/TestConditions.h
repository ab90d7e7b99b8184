#pragma once
// What a test needs of the machine that the host can see before it runs it: the LED test sets
// the keyboard LEDs through the console, which takes root and a console that accepts the LED
// requests; the key press test shows a window, which takes a display. The person is told what
// is missing before the test, once, so that they know what its result will mean.
#include <set>
#include <string>
#include <vector>

namespace host {

class TestConditions {
public:
    // The warnings due before a run of test (each line without its line break); none when
    // nothing is missing or it was said already.
    std::vector<std::string> WarningsBefore(const std::string& test);

private:
    static std::vector<std::string> LedWarnings();
    static std::vector<std::string> DisplayWarnings();

    std::set<std::string> warned;
};

}  // namespace host
