#include "common/TickTimer.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>

const std::int64_t TickTimer::ms_ticksPerSecond = 1000000;

namespace {

void RealSleep(int milliseconds) {
    timespec request{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

std::atomic<SleepFunction> sleeper{&RealSleep};

// Far beyond any test run, and small enough that the milliseconds fit an int64.
constexpr double longestDuration = 1e15;

}  // namespace

std::int64_t TickTimer::GetCurrentTimeInTicks() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * ms_ticksPerSecond + now.tv_nsec / 1000;
}

double TickTimer::SecondsSince(std::int64_t startTicks) {
    // Subtracted without sign, which cannot overflow, and read back as the signed difference.
    const auto elapsed = static_cast<std::int64_t>(static_cast<std::uint64_t>(GetCurrentTimeInTicks()) -
                                                   static_cast<std::uint64_t>(startTicks));
    return static_cast<double>(elapsed) / static_cast<double>(ms_ticksPerSecond);
}

void SleepMS(int milliseconds) {
    if (milliseconds <= 0) return;
    sleeper.load()(milliseconds);
}

void SetSleepFunction(SleepFunction sleep) { sleeper.store(sleep != nullptr ? sleep : &RealSleep); }

std::string GetElapsedTimeString(double seconds) {
    // NaN fails every comparison and so counts as 0 too.
    const double clamped = seconds > 0 ? std::min(seconds, longestDuration) : 0.0;
    const long long total = std::llround(clamped * 1000.0);
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", total / 3600000, total / 60000 % 60,
                  total / 1000 % 60, total % 1000);
    return text;
}
