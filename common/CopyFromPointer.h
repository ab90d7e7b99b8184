#pragma once
#include <new>

#include "common/Persistent.h"

// Makes self a copy of other when other is a T and not self itself; otherwise nothing
// changes. T is the most derived class of self (each concrete class calls this for itself).
template <class T>
void CopyFromPointerAs(T& self, const Persistent* other) {
    const T* source = dynamic_cast<const T*>(other);
    if (source == nullptr || source == &self) return;
    self.~T();
    new (&self) T(*source);
}
