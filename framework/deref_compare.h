#pragma once
#include <functional>

// Orders pointers by the objects they point to; null pointers compare by address.
template <class T, class Less = std::less<T>>
struct deref_compare {
    bool operator()(const T* a, const T* b) const {
        if (a == nullptr || b == nullptr) return std::less<const T*>()(a, b);
        return Less()(*a, *b);
    }
};
