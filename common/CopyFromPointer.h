#pragma once
#include <utility>

#include "common/Persistent.h"

// Makes self a copy of other when other is a T and not self itself; otherwise nothing
// changes. T is the most derived class of self (each concrete class calls this for itself).
// The copy is made before self changes, so a copy that fails leaves self as it was; self then
// takes the copy's contents over (T's move assignment).
template <class T>
void CopyFromPointerAs(T& self, const Persistent* other) {
    const T* source = dynamic_cast<const T*>(other);
    if (source == nullptr || source == &self) return;
    T copy(*source);
    self = std::move(copy);
}
