/*
 * Ties a Mutex to a scope and releases it once, whether Unlock or the destructor comes first.
 */
#include "framework/MutexLock.h"

#include "framework/Mutex.h"

MutexLock::MutexLock(Mutex& m, unsigned timeoutSeconds, int line) : mutex(&m), locked(false) {
    mutex->Lock(timeoutSeconds, line, nullptr);
    locked = true;
}

MutexLock::~MutexLock() { Unlock(); }

void MutexLock::Unlock() {
    if (mutex == nullptr || !locked) return;
    locked = false;
    mutex->Unlock();
}
