#pragma once
#include <cstdint>
#include <string>

// A monotonic tick counter.
class TickTimer {
public:
    static std::int64_t GetCurrentTimeInTicks();
    // Seconds from startTicks (an earlier GetCurrentTimeInTicks) until now.
    static double SecondsSince(std::int64_t startTicks);
    static const std::int64_t ms_ticksPerSecond;
};

// Sleeps for milliseconds, resumed after signals; 0 or less returns at once (the sleep
// function below is not called then).
void SleepMS(int milliseconds);

// Replaces the sleep behind SleepMS, for example with a simulated clock; null restores
// the real sleep.
using SleepFunction = void (*)(int milliseconds);
void SetSleepFunction(SleepFunction sleep);

// "HH:MM:SS.mmm" for a duration in seconds, rounded to the millisecond; hours may exceed 99.
// Negative durations and NaN count as 0.
std::string GetElapsedTimeString(double seconds);
