#include "common/DebugOutput.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>

#include "common/StringUtil.h"
#include "common/WriteAll.h"

namespace {

std::atomic<bool> enabled{false};
// One writer at a time, so that a line longer than the pipe buffer is not split by another.
std::mutex writeMutex;

void WriteLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(writeMutex);
    // A host whose error output is full and non-blocking loses the line rather than waits.
    WriteAll(STDERR_FILENO, text.data(), text.size(), std::chrono::milliseconds(0));
}

}  // namespace

void dbgprintf(const char* format, ...) {
    if (!enabled.load()) return;
    va_list args;
    va_start(args, format);
    const std::string text = vstrprintf(format, args);
    va_end(args);
    if (!text.empty()) WriteLine(text);
}

void EnableDebugOutput(bool enable) { enabled.store(enable); }

bool DebugOutputEnabled() { return enabled.load(); }
