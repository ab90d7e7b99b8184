#pragma once
// The peak resident memory of a child process, as the kernel measured it (getrusage of the
// child): the program and its arguments, run with this process's environment plus settings,
// standard output thrown away.

#include <string>
#include <vector>

class ChildPeak {
public:
    // In KiB; -1 when the child could not run or did not exit with status 0.
    static long KiB(const std::vector<std::string>& arguments, const std::vector<std::string>& settings = {});
};
