// Peak resident memory of the integration tests' load test (mixed commands through the
// exported functions, with a second thread cancelling), run as a child process, against the
// same child doing 2,000 commands (enough for the cancelling thread to have cancelled some,
// which the test requires): the libraries, the component, the test's own setup, and no growth
// from the commands. One round: the child runs for seconds.

#include <stdexcept>
#include <string>

#include "ChildPeak.h"
#include "Registration.h"

namespace {

#ifdef KESTRIN_INTEGRATION_TESTS

double LoadTestKiB(long commands) {
    const long peak = ChildPeak::KiB({KESTRIN_INTEGRATION_TESTS, "--gtest_filter=LoadTest.*"},
                                     {"KESTRIN_LOAD_COMMANDS=" + std::to_string(commands)});
    if (peak < 0) throw std::runtime_error("the load test did not pass");
    return static_cast<double>(peak);
}

const Registration registration{[] {
    Registration::Compare({"load test, 100,000 commands: peak resident memory",
                           {"100,000 commands", {}, [] { return LoadTestKiB(100000); }, "KiB"},
                           {{"2,000 commands", {}, [] { return LoadTestKiB(2000); }, "KiB"}},
                           0, "", 1});
}};

#endif

}  // namespace
