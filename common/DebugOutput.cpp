#include "common/DebugOutput.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

std::atomic<bool> enabled{false};
// One writer at a time, so that a line longer than the pipe buffer is not split by another.
std::mutex writeMutex;

void WriteAll(const std::string& text) {
    std::lock_guard<std::mutex> lock(writeMutex);
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void dbgprintf(const char* format, ...) {
    if (!enabled.load()) return;
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    if (length > 0) {
        std::string text(static_cast<std::size_t>(length), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, args);
        WriteAll(text);
    }
    va_end(args);
}

void EnableDebugOutput(bool enable) { enabled.store(enable); }

bool DebugOutputEnabled() { return enabled.load(); }
