/*
 * Checks the microsecond tick clock, the replaceable sleep function and the elapsed-time text.
 * Clock results are bracketed by direct readings of CLOCK_MONOTONIC, so they hold on a slow
 * machine too. The sleep tests share one installed function and the requested list: the fixture
 * empties the list before each test and restores the real sleep afterwards.
 */
#include "common/TickTimer.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

std::int64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
std::int64_t ElapsedMicroseconds(void (*action)()) {
    const std::int64_t start = MonotonicMicroseconds();
    action();
    return MonotonicMicroseconds() - start;
}

TEST(TickTimer, CountsMonotonicMicroseconds) {
    EXPECT_EQ(TickTimer::ms_ticksPerSecond, 1000000);
    const std::int64_t before = MonotonicMicroseconds();
    const std::int64_t ticks = TickTimer::GetCurrentTimeInTicks();
    const std::int64_t after = MonotonicMicroseconds();
    EXPECT_LE(before, ticks);
    EXPECT_LE(ticks, after);
    EXPECT_LE(ticks, TickTimer::GetCurrentTimeInTicks());
}

// Bracketed by the clock before and after, so no run is too slow for it.
TEST(TickTimer, SecondsSinceIsTheSignedTimeFromTheStart) {
    constexpr std::int64_t earlier = 2500000;
    const std::int64_t before = MonotonicMicroseconds();
    const std::int64_t start = TickTimer::GetCurrentTimeInTicks() - earlier;
    const double seconds = TickTimer::SecondsSince(start);
    const std::int64_t after = MonotonicMicroseconds();
    EXPECT_GE(seconds, 2.5);
    // SecondsSince() read the clock somewhere between before and after, so its result can exceed
    // 2.5 s by no more than that interval.
    EXPECT_LE(seconds, static_cast<double>(after - before + earlier) / 1e6);
    // A start after now is a negative time, which the elapsed-time text shows as 0.
    EXPECT_LT(TickTimer::SecondsSince(TickTimer::GetCurrentTimeInTicks() + 10 * earlier), -20.0);
    // The farthest start does not overflow the subtraction.
    EXPECT_TRUE(std::isfinite(TickTimer::SecondsSince(std::numeric_limits<std::int64_t>::min())));
}

std::vector<int> requested;

void RecordSleep(int milliseconds) { requested.push_back(milliseconds); }

class SleepTest : public ::testing::Test {
protected:
    void SetUp() override { requested.clear(); }
    // The function is global, so a recorder left installed would make later sleeps return at once.
    void TearDown() override { SetSleepFunction(nullptr); }
};

TEST_F(SleepTest, GoesThroughTheInstalledSleepFunction) {
    SetSleepFunction(&RecordSleep);
    SleepMS(15);
    SleepMS(60000);
    EXPECT_EQ(requested, (std::vector<int>{15, 60000}));
}

TEST_F(SleepTest, NothingToSleepReturnsAtOnce) {
    SetSleepFunction(&RecordSleep);
    SleepMS(0);
    SleepMS(-5);
    EXPECT_TRUE(requested.empty());
}

TEST_F(SleepTest, NullRestoresTheRealSleep) {
    SetSleepFunction(&RecordSleep);
    SetSleepFunction(nullptr);
    EXPECT_GE(ElapsedMicroseconds([] { SleepMS(20); }), 20000);
    EXPECT_TRUE(requested.empty());
}

std::atomic<int> interruptions{0};

void CountInterruption(int) { ++interruptions; }

TEST_F(SleepTest, ResumesAfterASignal) {
    struct sigaction action {};
    action.sa_handler = &CountInterruption;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    const pthread_t sleeper = pthread_self();
    std::thread interrupter([sleeper] {
        // The signal comes after 30 ms, well inside the sleep of 200 ms, and pthread_kill aims it
        // at the sleeping thread rather than at the process.
        timespec delay{0, 30 * 1000000L};
        nanosleep(&delay, nullptr);
        pthread_kill(sleeper, SIGUSR1);
    });
    const std::int64_t elapsed = ElapsedMicroseconds([] { SleepMS(200); });
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(interruptions.load(), 1);
    // A sleep that stopped at the signal would show about 30000 here; reaching 200000 means the
    // remainder was slept as well.
    EXPECT_GE(elapsed, 200000);
}

struct ElapsedCase {
    double seconds;
    const char* text;
};

class ElapsedTimeStringTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(ElapsedTimeStringTest, FormatsHoursMinutesSecondsMilliseconds) {
    EXPECT_EQ(GetElapsedTimeString(GetParam().seconds), GetParam().text) << GetParam().seconds;
}

// Times round to the nearest millisecond before being split: 3599.9996 s is 3599999.6 ms, which
// becomes 3600000 and carries into the hour, while 3599.9994 s stays at 59.999. Negative values
// and NaN show as zero. Infinity is capped at 10^15 s, since 277777777777 * 3600 + 46 * 60 + 40
// gives that number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ElapsedTimeStringTest,
    ::testing::Values(ElapsedCase{0, "00:00:00.000"}, ElapsedCase{1.5, "00:00:01.500"},
                      ElapsedCase{0.0004, "00:00:00.000"}, ElapsedCase{61.25, "00:01:01.250"},
                      ElapsedCase{3599.9994, "00:59:59.999"}, ElapsedCase{3599.9996, "01:00:00.000"},
                      ElapsedCase{86399.5, "23:59:59.500"}, ElapsedCase{360000, "100:00:00.000"},
                      ElapsedCase{-3, "00:00:00.000"}, ElapsedCase{-0.0, "00:00:00.000"},
                      ElapsedCase{std::nan(""), "00:00:00.000"},
                      ElapsedCase{-std::numeric_limits<double>::infinity(), "00:00:00.000"},
                      ElapsedCase{std::numeric_limits<double>::infinity(), "277777777777:46:40.000"}));

}  // namespace
