/*
 * A worker thread started in the constructor waits on a condition variable and sends the requested
 * cancel for the current run. One mutex guards the flags, device and test, and is released during
 * the send so that Cancel need not wait for it. Begin and End must bracket each run.
 */
#include "host/RunCanceller.h"

namespace host {

RunCanceller::RunCanceller(std::function<void(const std::string&, const std::string&)> send)
    : send(std::move(send)), thread([this] { Serve(); }) {}

RunCanceller::~RunCanceller() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        closing = true;
    }
    changed.notify_all();
    thread.join();
}

bool RunCanceller::Begin(const std::string& runDevice, const std::string& runTest) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stopped) return false;
    running = true;
    requested = false;
    device = runDevice;
    test = runTest;
    return true;
}

void RunCanceller::End() {
    std::unique_lock<std::mutex> lock(mutex);
    running = false;
    requested = false;
    // With running cleared no new send can start, but one under way has released the mutex and
    // must finish first.
    changed.wait(lock, [this] { return !sending; });
}

void RunCanceller::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (running) requested = true;
    }
    changed.notify_all();
}

void RunCanceller::StopAll() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped = true;
        if (running) requested = true;
    }
    changed.notify_all();
}

void RunCanceller::Serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return closing || (requested && running); });
        if (closing) return;
        requested = false;
        sending = true;
        // Copied under the lock, as the send runs without it.
        const std::string cancelDevice = device;
        const std::string cancelTest = test;
        lock.unlock();
        send(cancelDevice, cancelTest);
        lock.lock();
        sending = false;
        changed.notify_all();
    }
}

}  // namespace host
