/*
 * Starts, cancels, joins and ends the manager's thread with pthread calls; the new thread enters
 * PhoWrapper with this manager as its argument. joinPending says whether a join is still owed, so
 * the thread is either joined or, in the destructor, detached. Cancel and join act on threadId
 * only after a successful start.
 */
#include "framework/ThreadPhoManagerLinux.h"

ThreadPhoManagerLinux::~ThreadPhoManagerLinux() {
    if (joinPending) pthread_detach(threadId);
}

bool ThreadPhoManagerLinux::StartThread(void* arg) {
    threadArg = arg;
    if (attributes == AllClear) return CreateThread(nullptr);
    pthread_attr_t threadAttributes;
    if (pthread_attr_init(&threadAttributes) != 0) return false;
    bool started = false;
    if (!GetAttr(Detached) ||
        pthread_attr_setdetachstate(&threadAttributes, PTHREAD_CREATE_DETACHED) == 0) {
        started = CreateThread(&threadAttributes);
    }
    pthread_attr_destroy(&threadAttributes);
    return started;
}

bool ThreadPhoManagerLinux::CancelThread() { return created && pthread_cancel(threadId) == 0; }

void ThreadPhoManagerLinux::WaitForThreadCompletion() {
    if (!joinPending) return;
    pthread_join(threadId, nullptr);
    joinPending = false;
}

void ThreadPhoManagerLinux::ThreadExitEvent(void* result) {
    // Must come before pthread_exit, which does not return: PhoWrapper's own Release is not
    // reached, and WaitForRelease would spin forever.
    Release();
    pthread_exit(result);
}

bool ThreadPhoManagerLinux::CreateThread(const pthread_attr_t* threadAttributes) {
    if (threadFunction == nullptr) return false;
    // Decided before the thread exists: the attributes may change while it runs.
    const bool joinable = !GetAttr(Detached);
    if (pthread_create(&threadId, threadAttributes, PhoWrapper, this) != 0) return false;
    created = true;
    joinPending = joinable;
    return true;
}
