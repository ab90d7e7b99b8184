#pragma once
// The --results file, where runs on one station accumulate: each run appends its JSON records
// at its end, in one write under an exclusive flock, so that runs at the same time never mix
// their lines. Only a regular file (or none yet) is taken: a FIFO, a device or a directory keeps
// no results.
#include <optional>
#include <string>

namespace host {

class ResultsFile {
public:
    explicit ResultsFile(std::string path) : path(std::move(path)) {}

    // Why the path cannot serve; nothing when it can (also when it does not exist yet).
    std::optional<std::string> Refusal() const;
    // Appends records; why not, when they could not be appended whole.
    std::optional<std::string> Append(const std::string& records) const;

private:
    std::string path;
};

}  // namespace host
