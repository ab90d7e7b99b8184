#pragma once
// Keeps a value the compiler would otherwise see as unused, so that computing it is measured.

template <class T>
inline void Keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
