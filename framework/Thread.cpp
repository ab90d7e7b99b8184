#include "framework/Thread.h"

#include <string>
#include <utility>

#include "common/DescribeCurrentException.h"
#include "framework/ThreadPhoManager.h"

namespace {

// The failure text of what ended the work: its message or text.
std::string FailureText(const ExceptionDescription& caught) {
    return caught.kind == ExceptionDescription::Kind::unknown ? "Unknown error" : std::string(caught.text);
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
        // Cancellation and pthread_exit pass through the description: they are no error.
        RecordFailure(FailureText(DescribeCurrentException()));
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
