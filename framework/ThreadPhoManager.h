#pragma once
#include <atomic>

// Starts one thread that runs threadFunction(threadArg) and keeps track of it. Platforms
// implement the four thread operations; Create gives the implementation of this platform.
class [[gnu::visibility("default")]] ThreadPhoManager {
public:
    static const int AllClear;
    // The thread is created detached and is never joined.
    static const int Detached;

    static ThreadPhoManager* Create(void* (*fn)(void*));
    // What the new thread runs: threadFunction(threadArg), then ThreadExitEvent.
    static void* PhoWrapper(void* manager);

    explicit ThreadPhoManager(void* (*fn)(void*)) : threadFunction(fn) {}
    ThreadPhoManager(const ThreadPhoManager&) = delete;
    ThreadPhoManager& operator=(const ThreadPhoManager&) = delete;

    virtual ~ThreadPhoManager() = default;
    virtual bool StartThread(void* arg) = 0;
    virtual bool CancelThread() = 0;
    virtual void WaitForThreadCompletion() = 0;
    virtual void ThreadExitEvent(void* result);

    bool Execute(void* arg);
    bool Cancel();
    void WaitForCompletion();
    int GetState();
    bool GetAttr(int mask);
    void SetAttr(int mask, bool on);

    // Returns once the started thread has stopped touching this manager. Only for a thread
    // whose function has returned (or thrown); it must not be a thread that still works.
    void WaitForRelease();

    void* (*threadFunction)(void*);
    // 0 idle, 1 started, 2 running threadFunction; the worker and callers both change it.
    std::atomic<int> threadState{0};
    void* threadArg = nullptr;
    int attributes = Detached;

protected:
    // The worker's last touch of this manager: after it, the owner may destroy it.
    void Release();

private:
    std::atomic<bool> threadInside{false};
};
