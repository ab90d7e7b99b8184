#pragma once
// A stream shared by the command thread and the component's event threads: each Write appears
// whole, never interleaved with another. A write that fails (a reader gone, a full disk, a
// closed descriptor) is reported once, to the function given, with its errno; nothing more is
// written after it.
#include <atomic>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

namespace host {

class ConsoleOutput {
public:
    explicit ConsoleOutput(std::ostream& stream, std::function<void(int error)> onFailure = {})
        : stream(stream), onFailure(std::move(onFailure)) {}

    void Write(const std::string& text);
    bool Failed() const { return failed.load(); }

private:
    std::mutex mutex;
    std::ostream& stream;
    const std::function<void(int error)> onFailure;
    std::atomic<bool> failed{false};
};

}  // namespace host
