#include "component/DeviceGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(DeviceGuardTest, UsersShareAndAReplacementWaitsForThemToEnd) {
    DeviceGuard guard;
    guard.lock_shared();
    guard.lock_shared();
    EXPECT_FALSE(guard.try_lock_for(20ms)) << "replaced while in use";
    auto replacement = std::async(std::launch::async, [&] { return guard.try_lock_for(10s); });
    guard.unlock_shared();
    EXPECT_EQ(replacement.wait_for(50ms), std::future_status::timeout) << "one user is still there";
    guard.unlock_shared();
    ASSERT_TRUE(replacement.get());
    EXPECT_FALSE(guard.try_lock_for(20ms)) << "two replacements at once";
    guard.unlock();
    EXPECT_TRUE(guard.try_lock_for(20ms));
    guard.unlock();
}

// A stream of short uses (cancels) cannot keep a replacement out: a waiting replacement holds
// new users back until it has had its turn.
TEST(DeviceGuardTest, AWaitingReplacementHoldsNewUsersBack) {
    DeviceGuard guard;
    std::atomic<bool> stop{false};
    std::atomic<long> uses{0};
    std::thread user([&] {
        while (!stop.load()) {
            guard.lock_shared();
            uses.fetch_add(1);
            guard.unlock_shared();
        }
    });
    while (uses.load() < 1000) std::this_thread::yield();
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(guard.try_lock_for(10s)) << "replacement " << i;
        guard.unlock();
    }
    stop.store(true);
    user.join();
}

// A user that does not end makes the replacement give up, and the users it held back go on.
TEST(DeviceGuardTest, AReplacementThatGivesUpLetsTheUsersItHeldBackGoOn) {
    DeviceGuard guard;
    guard.lock_shared();
    auto replacement = std::async(std::launch::async, [&] { return guard.try_lock_for(200ms); });
    std::this_thread::sleep_for(50ms);
    auto heldBack = std::async(std::launch::async, [&] {
        guard.lock_shared();
        guard.unlock_shared();
        return true;
    });
    EXPECT_FALSE(replacement.get());
    EXPECT_TRUE(heldBack.get());
    guard.unlock_shared();
}

// A quick user (the cancel of a component being shut down) joins a running user even while a
// replacement waits, but never the replacement itself.
TEST(DeviceGuardTest, ATryingUserJoinsRunningUsersButNeverAReplacement) {
    DeviceGuard guard;
    guard.lock_shared();
    auto replacement = std::async(std::launch::async, [&] { return guard.try_lock_for(10s); });
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(guard.try_lock_shared()) << "held back by the waiting replacement";
    guard.unlock_shared();
    guard.unlock_shared();
    ASSERT_TRUE(replacement.get());
    EXPECT_FALSE(guard.try_lock_shared()) << "joined while the devices were being replaced";
    guard.unlock();
    EXPECT_TRUE(guard.try_lock_shared());
    guard.unlock_shared();
}

}  // namespace
