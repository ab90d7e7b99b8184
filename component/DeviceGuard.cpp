/*
 * Keeps a count of users and a replacing flag under one mutex, with a condition variable that
 * wakes waiters to check them again.
 */
#include "component/DeviceGuard.h"

void DeviceGuard::lock_shared() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return !replacing && replacementsWaiting == 0; });
    ++users;
}

bool DeviceGuard::try_lock_shared() {
    std::lock_guard<std::mutex> lock(mutex);
    if (replacing) return false;
    ++users;
    return true;
}

void DeviceGuard::unlock_shared() {
    std::lock_guard<std::mutex> lock(mutex);
    // A waiting replacement needs the count at zero, so earlier departures wake nobody.
    if (--users == 0) changed.notify_all();
}

bool DeviceGuard::try_lock_for(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    // Counted before the wait starts, so lock_shared holds new users back from here on;
    // try_lock_shared ignores this count.
    ++replacementsWaiting;
    const bool free = changed.wait_for(lock, limit, [&] { return !replacing && users == 0; });
    --replacementsWaiting;
    if (free) replacing = true;
    else changed.notify_all();  // users held back by this wait may go on
    return free;
}

void DeviceGuard::unlock() {
    std::lock_guard<std::mutex> lock(mutex);
    replacing = false;
    changed.notify_all();
}
