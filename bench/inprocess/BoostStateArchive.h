#pragma once
// The component's objects described to Boost.Serialization (the same fields the state file
// carries, pointers tracked, classes created by their exported names), so that Boost can save
// and restore the very object graph the state file holds.

#include <string>

class TestComponent;

class BoostStateArchive {
public:
    // Boost's binary archive of component.
    static std::string Save(const TestComponent& component);
    // The component read back from bytes; the caller owns it.
    static TestComponent* Restore(const std::string& path);
};
