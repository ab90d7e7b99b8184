#pragma once

class Mutex;

// Holds a Mutex from construction until Unlock() or the end of the scope.
class [[gnu::visibility("default")]] MutexLock {
public:
    // Raises the mutex's timeout error when it cannot be taken; then no guard exists.
    MutexLock(Mutex& m, unsigned timeoutSeconds, int line);
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;
    ~MutexLock();

    void Unlock();

    Mutex* mutex;
    bool locked;
};
