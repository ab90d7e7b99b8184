#pragma once
#include <pthread.h>

#include "framework/ThreadPhoManager.h"

// The manager on POSIX threads. The thread operations are called by the manager's owner;
// only PhoWrapper and ThreadExitEvent run on the new thread.
class [[gnu::visibility("default")]] ThreadPhoManagerLinux : public ThreadPhoManager {
public:
    explicit ThreadPhoManagerLinux(void* (*fn)(void*)) : ThreadPhoManager(fn) {}
    // A joinable thread nobody joined is detached, so that it frees itself when it ends.
    ~ThreadPhoManagerLinux() override;

    bool StartThread(void* arg) override;
    bool CancelThread() override;
    void WaitForThreadCompletion() override;
    // Ends the calling thread with result.
    [[noreturn]] void ThreadExitEvent(void* result) override;

    pthread_t threadId{};

private:
    bool CreateThread(const pthread_attr_t* threadAttributes);

    // Whether threadId names a thread started here, and whether it still has to be joined.
    bool created = false;
    bool joinPending = false;
};
