/*
 * Takes a single reading of the system clock and formats both the seconds and the optional
 * milliseconds from it, so the two parts belong to the same instant.
 */
#include "host/UtcTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace host {

std::string UtcTime(bool withMilliseconds) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    if (withMilliseconds) {
        // The remainder drops the whole seconds already in text: 1500 ms since the epoch leaves
        // 500, appended as ".500Z" from strftime's terminator on.
        const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
        std::snprintf(text + length, sizeof text - length, ".%03ldZ", static_cast<long>(milliseconds.count()));
    }
    return text;
}

}  // namespace host
