#pragma once
// Counts the heap allocations of the whole process: malloc, calloc and realloc are replaced in
// the benchmark executable (and so for every library it loads, operator new included) by
// counting wrappers around glibc's own allocator.

#include <cstdint>

class AllocationCounter {
public:
    static std::uint64_t Allocations();
};
