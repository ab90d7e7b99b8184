#pragma once
// Lets a test wait for something seen on another thread. Every wait is bounded: one that runs
// out fails the test, naming what it waited for, and returns false, so that a fault which stops
// the awaited thing from happening fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

class Signal {
public:
    explicit Signal(std::string what) : what(std::move(what)) {}

    void Raise() {
        std::lock_guard<std::mutex> lock(mutex);
        raised = true;
        changed.notify_all();
    }
    bool Wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(mutex);
        if (changed.wait_for(lock, limit, [&] { return raised; })) return true;
        ADD_FAILURE() << "waited " << limit.count() << " ms in vain for " << what;
        return false;
    }

private:
    const std::string what;
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};
