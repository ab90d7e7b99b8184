#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

// Lets the commands that use the identified devices (runs, cancels) go on side by side and the
// one that replaces them run alone. A replacement waiting for its turn holds new users back,
// so that a stream of cancels from a second host thread cannot keep it out for ever; it gives
// up after a time limit, so that a user that never ends cannot hang it. The names are the
// standard library's, so that std::shared_lock and std::unique_lock work with it.
class DeviceGuard {
public:
    void lock_shared();
    // Joins the users at once unless the devices are being replaced; it does not wait for a
    // replacement, so that a quick user (a cancel) never waits behind one that has to wait.
    bool try_lock_shared();
    void unlock_shared();
    bool try_lock_for(std::chrono::milliseconds limit);
    void unlock();

private:
    std::mutex mutex;
    std::condition_variable changed;
    int users = 0;
    int replacementsWaiting = 0;
    bool replacing = false;
};
