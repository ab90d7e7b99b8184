// Peak resident memory of the integration tests' load test (mixed commands through the
// exported functions, with a second thread cancelling), run as a child process and measured by
// the kernel (getrusage of the child). The baseline is the same child doing 100 commands: the
// libraries, the component, the test's own setup, and no growth from the commands.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ComparisonReporter.h"
#include "Registration.h"

extern char** environ;

namespace {

#ifdef KESTRIN_INTEGRATION_TESTS

// The child's environment: this one with the number of commands set.
std::vector<std::string> ChildEnvironment(long commands) {
    const std::string setting = "KESTRIN_LOAD_COMMANDS=";
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::string(*entry).rfind(setting, 0) != 0) entries.emplace_back(*entry);
    entries.push_back(setting + std::to_string(commands));
    return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child's peak resident set in KiB, or -1 when it could not run or its test failed.
long PeakKiB(long commands) {
    std::vector<std::string> arguments{KESTRIN_INTEGRATION_TESTS, "--gtest_filter=LoadTest.*"};
    std::vector<std::string> environment = ChildEnvironment(commands);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, arguments[0].c_str(), &actions, nullptr, Pointers(arguments).data(),
                                    Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void LoadTestPeak(benchmark::State& state, long commands) {
    long peak = 0;
    for (auto _ : state) {
        peak = PeakKiB(commands);
        if (peak < 0) {
            state.SkipWithError("the load test did not pass");
            return;
        }
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

const Registration registration{[] {
    const std::string figure = "memory/load_test/100000";
    const std::string baseline = "memory/load_test/100";
    for (const auto& [name, commands] : {std::pair{figure, 100000L}, std::pair{baseline, 100L}})
        benchmark::RegisterBenchmark(name.c_str(), LoadTestPeak, commands)
            ->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kSecond);
    ComparisonReporter::Compare({figure, baseline, 0, "peak_KiB"});
}};

#endif

}  // namespace
