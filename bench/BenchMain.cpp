// Runs the declared comparisons: --rounds=N (default 9), --batch-ms=N (default 20), and
// --filter=TEXT for only the rows that contain TEXT. The exit status is the number of targets
// missed (at most 100), so that a script sees them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ComparisonReporter.h"
#include "Registration.h"

namespace {

bool Option(const std::string& argument, const char* name, std::string& value) {
    const std::string prefix = std::string("--") + name + "=";
    if (argument.rfind(prefix, 0) != 0) return false;
    value = argument.substr(prefix.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ComparisonReporter::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string value;
        if (Option(argv[i], "rounds", value)) {
            options.rounds = std::max(1, std::atoi(value.c_str()));
        } else if (Option(argv[i], "batch-ms", value)) {
            options.batchSeconds = std::max(1, std::atoi(value.c_str())) / 1000.0;
        } else if (!Option(argv[i], "filter", options.filter)) {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--batch-ms=N] [--filter=TEXT]\n", argv[0]);
            return 101;
        }
    }
    Registration::AddAll();
    const int missed = ComparisonReporter(options).Run(Registration::Declared());
    return std::min(missed, 100);
}
