#include "framework/ThreadPhoManager.h"

#include <exception>
#include <thread>

#include "framework/ThreadPhoManagerLinux.h"

const int ThreadPhoManager::AllClear = 0;
const int ThreadPhoManager::Detached = 1;

ThreadPhoManager* ThreadPhoManager::Create(void* (*fn)(void*)) { return new ThreadPhoManagerLinux(fn); }

void* ThreadPhoManager::PhoWrapper(void* manager) {
    auto* self = static_cast<ThreadPhoManager*>(manager);
    if (self->threadFunction == nullptr) return nullptr;
    self->threadState = 2;
    void* result = nullptr;
    try {
        result = self->threadFunction(self->threadArg);
    } catch (...) {
        // Cancellation and pthread_exit unwind with a foreign exception, which has no
        // exception_ptr: it must pass to end the thread. Any error of the work gives no result.
        if (std::current_exception() == nullptr) throw;
        result = nullptr;
    }
    self->threadState = 0;
    self->ThreadExitEvent(result);
    // Reached only when the exit event returns instead of ending the thread.
    self->Release();
    return result;
}

void ThreadPhoManager::ThreadExitEvent(void*) {}

bool ThreadPhoManager::Execute(void* arg) {
    if (threadState != 0) return false;
    threadState = 1;
    // Set before the thread can exist, so that it is never seen released too early.
    threadInside.store(true, std::memory_order_relaxed);
    const bool started = StartThread(arg);
    if (!started) threadInside.store(false, std::memory_order_relaxed);
    return started;
}

bool ThreadPhoManager::Cancel() {
    if (threadState == 0 || !CancelThread()) return false;
    threadState = 0;
    return true;
}

void ThreadPhoManager::WaitForCompletion() {
    if (threadState == 0 || GetAttr(Detached)) return;
    WaitForThreadCompletion();
    threadState = 0;
}

int ThreadPhoManager::GetState() { return threadState; }

bool ThreadPhoManager::GetAttr(int mask) { return (attributes & mask) != 0; }

void ThreadPhoManager::SetAttr(int mask, bool on) {
    if (on) {
        attributes |= mask;
    } else {
        attributes &= ~mask;
    }
}

void ThreadPhoManager::WaitForRelease() {
    // The remaining work is a few instructions of bookkeeping: yielding is enough.
    while (threadInside.load(std::memory_order_acquire)) std::this_thread::yield();
}

void ThreadPhoManager::Release() { threadInside.store(false, std::memory_order_release); }
