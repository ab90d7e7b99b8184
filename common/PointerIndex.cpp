#include "common/PointerIndex.h"

namespace {

constexpr std::size_t initialSlots = 64;

// Objects are aligned, so the low bits say little; a multiplication spreads the rest.
std::size_t Hash(const void* address) {
    const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
}

}  // namespace

std::pair<std::int32_t, bool> PointerIndex::Insert(const void* address) {
    if (2 * (count + 1) > slots.size()) Grow();
    Slot& slot = slots[SlotOf(address)];
    if (slot.address == address) return {slot.number, false};
    slot = {address, static_cast<std::int32_t>(count)};
    ++count;
    return {slot.number, true};
}

// The slot that holds address, or the empty one where it belongs.
std::size_t PointerIndex::SlotOf(const void* address) const {
    const std::size_t mask = slots.size() - 1;
    std::size_t at = Hash(address) & mask;
    while (slots[at].address != nullptr && slots[at].address != address) at = (at + 1) & mask;
    return at;
}

void PointerIndex::Grow() {
    std::vector<Slot> old(slots.empty() ? initialSlots : 2 * slots.size());
    old.swap(slots);
    for (const Slot& slot : old)
        if (slot.address != nullptr) slots[SlotOf(slot.address)] = slot;
}
