#include "framework/Thread.h"

#include <exception>
#include <string>
#include <utility>

#include "common/QuilWarning.h"
#include "framework/ThreadPhoManager.h"

namespace {

// The text of the error being handled.
std::string CurrentErrorText() {
    try {
        throw;
    } catch (const QuilWarning& error) {
        return error.GetMessage();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

Thread::~Thread() {
    if (manager == nullptr) return;
    // Once the work is over the worker still does its manager's bookkeeping for a moment;
    // the manager must outlive that.
    if (finished.load(std::memory_order_acquire) || failed.load(std::memory_order_acquire)) {
        manager->WaitForRelease();
    }
    delete manager;
}

void Thread::start() {
    manager = ThreadPhoManager::Create(spawner);
    if (manager != nullptr) manager->Execute(this);
}

void Thread::go() {
    try {
        run();
    } catch (...) {
        // Cancellation and pthread_exit unwind with a foreign exception, which has no
        // exception_ptr: it must pass, and it is no error.
        if (std::current_exception() != nullptr) RecordFailure(CurrentErrorText());
        throw;
    }
    finished.store(true, std::memory_order_release);
}

void Thread::cancel() {
    if (manager != nullptr) manager->Cancel();
}

void Thread::RecordFailure(std::string text) {
    failure = std::move(text);
    failed.store(true, std::memory_order_release);
}

void* spawner(void* thread) {
    static_cast<Thread*>(thread)->go();
    return nullptr;
}
