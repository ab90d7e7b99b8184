#pragma once
#include <cstdint>
#include <string>

class Persistent;

// A persistent class as the registry knows it: its name and how to make a default object.
struct ClassRegistration {
    std::string className;
    Persistent* (*create)();
    std::uintptr_t reserved;  // always 0
};
