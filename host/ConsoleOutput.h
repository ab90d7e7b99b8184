#pragma once
// A stream shared by the command thread and the component's event threads: each Write appears
// whole, never interleaved with another.
#include <mutex>
#include <ostream>
#include <string>

namespace host {

class ConsoleOutput {
public:
    explicit ConsoleOutput(std::ostream& stream) : stream(stream) {}

    void Write(const std::string& text);

private:
    std::mutex mutex;
    std::ostream& stream;
};

}  // namespace host
