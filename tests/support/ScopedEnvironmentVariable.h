#pragma once
// Sets or removes an environment variable while it lives; the previous value (or its absence)
// comes back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

class ScopedEnvironmentVariable {
public:
    // A null value removes the variable.
    ScopedEnvironmentVariable(std::string name, const char* value) : name(std::move(name)) {
        if (const char* previous = std::getenv(this->name.c_str())) saved = previous;
        Set(value);
    }
    ~ScopedEnvironmentVariable() { Set(saved ? saved->c_str() : nullptr); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

    void Set(const char* value) {
        if (value != nullptr)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

private:
    std::string name;
    std::optional<std::string> saved;
};
