#pragma once
// Numbers addresses in the order they are first seen: each new address gets the next number,
// one seen before its own again. Open addressing in one array, so that numbering thousands of
// objects allocates a few times in all rather than once per object.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class PointerIndex {
public:
    // The number of address (not null), and whether it was new.
    std::pair<std::int32_t, bool> Insert(const void* address);
    std::size_t Size() const { return count; }

private:
    struct Slot {
        const void* address = nullptr;
        std::int32_t number = 0;
    };
    std::size_t SlotOf(const void* address) const;
    void Grow();

    std::vector<Slot> slots;  // a power of two of them, at most half in use
    std::size_t count = 0;
};
