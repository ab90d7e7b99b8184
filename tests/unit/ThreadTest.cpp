// Threads, their manager and the timed mutex, on real POSIX threads.

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <thread>

#include "common/QuilError.h"
#include "framework/Mutex.h"
#include "framework/MutexLock.h"
#include "framework/Thread.h"
#include "framework/ThreadPhoManager.h"
#include "framework/ThreadPhoManagerLinux.h"

namespace {

// Waits for condition; a generous limit only keeps a broken build from hanging the run.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the limit, so one that already holds returns true without
    // sleeping.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A flag one thread opens and others wait for.
class Gate {
public:
    // The release store pairs with the acquire load in IsOpen(): what the opening thread wrote
    // before Open() is visible to a thread that has seen the gate open.
    void Open() { open.store(true, std::memory_order_release); }
    bool IsOpen() const { return open.load(std::memory_order_acquire); }
    bool Wait() const {
        return WaitUntil([this] { return IsOpen(); });
    }

private:
    // Nothing sets this back to false, so a gate opens once and each event needs a gate of its
    // own.
    std::atomic<bool> open{false};
};

// Tries the mutex from a thread of its own, because the caller may be the holder and the question
// is whether others are kept out. A successful try is undone by the same thread, so the mutex is
// left as it was found. The join makes the plain bool readable here.
bool OtherThreadCanTake(Mutex& mutex) {
    bool taken = false;
    std::thread([&] {
        taken = pthread_mutex_trylock(mutex.handle) == 0;
        if (taken) pthread_mutex_unlock(mutex.handle);
    }).join();
    return taken;
}

// ---- Mutex ----------------------------------------------------------------------------

struct HeldLockCase {
    // Also used as the suffix of the generated test's name, where GoogleTest accepts only letters,
    // digits and underscores.
    const char* name;
    int holdMs;
    unsigned timeoutSeconds;
    bool succeeds;
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const HeldLockCase& c, std::ostream* out) { *out << c.name; }

class MutexHeldTest : public ::testing::TestWithParam<HeldLockCase> {};

TEST_P(MutexHeldTest, LockWaitsForTheHolderUntilTheTimeout) {
    const HeldLockCase& c = GetParam();
    Mutex mutex;
    Gate held;
    std::thread holder([&] {
        mutex.Lock(5, 1, "holder.cpp");
        // Opened only after Lock() has returned, so the main thread does not compete for the mutex
        // before the holder has it.
        held.Open();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.holdMs));
        mutex.Unlock();
    });
    ASSERT_TRUE(held.Wait());
    std::string message;
    try {
        // With a hold of 1000 ms and a timeout of 2 s this returns after about one second. With a
        // hold of 3000 ms it throws after about two, while the holder still has the mutex for
        // another second.
        mutex.Lock(c.timeoutSeconds, 42, "ThreadTest.cpp");
        EXPECT_EQ(mutex.ownerLine, 42);
        mutex.Unlock();
    } catch (const std::runtime_error& error) {
        message = error.what();
    }
    // The join has to come before the final checks: after a timeout the holder still owns the
    // mutex, and ownerLine would still show its line, 1.
    holder.join();
    if (c.succeeds) {
        EXPECT_EQ(message, "");
    } else {
        // The text names the file and line passed to the failed call, not those of the holder.
        EXPECT_EQ(message, "Mutex Locking ErrorFile: ThreadTest.cpp   Line: 42");
    }
    EXPECT_EQ(mutex.ownerLine, 0);
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

INSTANTIATE_TEST_SUITE_P(Holds, MutexHeldTest,
                         ::testing::Values(HeldLockCase{"OneSecondWithinTwo", 1000, 2, true},
                                           HeldLockCase{"ThreeSecondsBeyondTwo", 3000, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MutexTest, ZeroTimeoutFailsEvenOnAFreeMutex) {
    Mutex mutex;
    try {
        mutex.Lock(0, 7, nullptr);
        FAIL() << "a timeout of 0 took the mutex";
    } catch (const std::runtime_error& error) {
        // With a null file name the message leaves out the file part and goes straight on to the
        // line.
        EXPECT_STREQ(error.what(), "Mutex Locking Error   Line: 7");
    }
    EXPECT_THROW(mutex.Lock(0, 8, "file.cpp"), std::runtime_error);
    EXPECT_EQ(mutex.ownerLine, 0);
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(MutexTest, TheHolderLockingAgainFailsInsteadOfHanging) {
    Mutex mutex;
    mutex.Lock(1, 10, nullptr);
    EXPECT_EQ(mutex.ownerLine, 10);
    // The same thread asks again, so nobody could release the mutex meanwhile; only the timeout of
    // one second ends the wait.
    EXPECT_THROW(mutex.Lock(1, 11, "again.cpp"), std::runtime_error);
    // The failed attempt must not put its own line, 11, over that of the hold still in force.
    EXPECT_EQ(mutex.ownerLine, 10);
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    // One Unlock() is enough, since the failed second Lock() did not add a hold.
    mutex.Unlock();
    EXPECT_EQ(mutex.ownerLine, 0);
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(MutexTest, ACopyHasAMutexOfItsOwn) {
    Mutex original;
    Mutex copy(original);
    ASSERT_NE(copy.handle, nullptr);
    EXPECT_NE(copy.handle, original.handle);
    EXPECT_EQ(copy.ownerLine, 0);
    original.Lock(1, 3, nullptr);
    // One thread holds both at once. If the copy shared the handle, this call would time out like
    // the second Lock() in the test above.
    copy.Lock(1, 4, nullptr);
    EXPECT_EQ(original.ownerLine, 3);
    EXPECT_EQ(copy.ownerLine, 4);
    EXPECT_FALSE(OtherThreadCanTake(copy));
    copy.Unlock();
    // Releasing the copy must not release the original, so the original is probed between the two
    // unlocks.
    EXPECT_FALSE(OtherThreadCanTake(original));
    original.Unlock();
}

// ---- MutexLock ------------------------------------------------------------------------

TEST(MutexLockTest, LeavingTheScopeUnlocks) {
    Mutex mutex;
    {
        MutexLock guard(mutex, 1, 5);
        EXPECT_TRUE(guard.locked);
        EXPECT_EQ(guard.mutex, &mutex);
        EXPECT_EQ(mutex.ownerLine, 5);
        EXPECT_FALSE(OtherThreadCanTake(mutex));
    }
    EXPECT_EQ(mutex.ownerLine, 0);
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

TEST(MutexLockTest, AfterAnExplicitUnlockTheScopeEndDoesNothing) {
    Mutex mutex;
    {
        MutexLock guard(mutex, 1, 5);
        guard.Unlock();
        EXPECT_FALSE(guard.locked);
        EXPECT_TRUE(OtherThreadCanTake(mutex));
        // A second Unlock() on the guard has no effect, because locked is already false.
        guard.Unlock();
        // Taken again by someone else: the guard must not release that.
        mutex.Lock(1, 9, nullptr);
    }
    EXPECT_EQ(mutex.ownerLine, 9);
    EXPECT_FALSE(OtherThreadCanTake(mutex));
    mutex.Unlock();
}

TEST(MutexLockTest, ALockThatTimesOutLeavesNoGuard) {
    Mutex mutex;
    // A constructor that throws leaves no object, so no destructor runs to clean up; the mutex
    // must already be free when the exception arrives.
    EXPECT_THROW(MutexLock(mutex, 0, 3), std::runtime_error);
    EXPECT_EQ(mutex.ownerLine, 0);
    EXPECT_TRUE(OtherThreadCanTake(mutex));
}

// ---- ThreadPhoManager -----------------------------------------------------------------

// What the managed thread runs: announces itself, then waits for its gate.
struct GatedWork {
    Gate running;
    Gate release;
    // Set as the last step of RunGated, so true means that the work ran to its end and false that
    // it was still waiting or never started.
    std::atomic<bool> done{false};
};

void* RunGated(void* arg) {
    auto* work = static_cast<GatedWork*>(arg);
    work->running.Open();
    work->release.Wait();
    work->done.store(true, std::memory_order_release);
    return nullptr;
}

// Runs until it is cancelled; the guard's destructor shows that the cancellation unwound it.
struct CancellableWork {
    Gate running;
    Gate unwound;
};

// Opens its gate when it is destroyed, also by the unwinding that ends a thread.
struct UnwindGuard {
    // Only a reference, so the gate has to outlive the stack frame that holds the guard.
    Gate& gate;
    ~UnwindGuard() { gate.Open(); }
};

void* RunUntilCancelled(void* arg) {
    auto* work = static_cast<CancellableWork*>(arg);
    // Created before running is opened: a test that cancels after seeing running open can count on
    // the guard being there to unwind.
    UnwindGuard guard{work->unwound};
    work->running.Open();
    // Cancelled only here, not inside a blocking call: unwinding out of a signal handler
    // confuses the address sanitizer's view of the stack.
    for (;;) {
        // This is the cancellation point: a pending cancel ends the thread here and unwinds the
        // stack, which runs the guard's destructor. Without a pending cancel it returns and the
        // loop goes on.
        pthread_testcancel();
        sched_yield();
    }
}

TEST(ThreadPhoManagerTest, AttributesStartDetachedAndChangeByMask) {
    ThreadPhoManagerLinux manager(RunGated);
    EXPECT_EQ(ThreadPhoManager::AllClear, 0);
    EXPECT_EQ(ThreadPhoManager::Detached, 1);
    EXPECT_EQ(manager.attributes, ThreadPhoManager::Detached);
    EXPECT_EQ(manager.GetState(), 0);
    EXPECT_EQ(manager.threadArg, nullptr);
    EXPECT_TRUE(manager.GetAttr(ThreadPhoManager::Detached));
    EXPECT_FALSE(manager.GetAttr(2));
    // The mask may cover several bits: 1 | 6 gives 7. Clearing the mask 1 | 2 below then leaves 4,
    // so bits outside the mask keep their value.
    manager.SetAttr(6, true);
    EXPECT_EQ(manager.attributes, 7);
    EXPECT_TRUE(manager.GetAttr(4));
    manager.SetAttr(ThreadPhoManager::Detached | 2, false);
    EXPECT_EQ(manager.attributes, 4);
    EXPECT_FALSE(manager.GetAttr(ThreadPhoManager::Detached));
}

// Attribute sets without Detached: each gives a thread that WaitForCompletion joins.
class ThreadPhoManagerJoinTest : public ::testing::TestWithParam<int> {};

TEST_P(ThreadPhoManagerJoinTest, WaitForCompletionJoinsAJoinableThread) {
    GatedWork work;
    ThreadPhoManager* manager = ThreadPhoManager::Create(RunGated);
    // A new manager starts with Detached set, so it has to be cleared before Execute() for the
    // thread to be joinable.
    manager->SetAttr(ThreadPhoManager::Detached, false);
    // For the parameter AllClear the mask is 0 and this changes nothing; for 2 it sets an extra
    // bit, which must not affect joining.
    manager->SetAttr(GetParam(), true);
    ASSERT_TRUE(manager->Execute(&work));
    EXPECT_EQ(manager->threadArg, &work);
    ASSERT_TRUE(work.running.Wait());
    // The state reads 2 while the function runs and 0 once the thread has been joined.
    EXPECT_EQ(manager->GetState(), 2);
    // Opening the gate 200 ms late gives WaitForCompletion() time to block first, so that done
    // being true afterwards shows a real wait.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        work.release.Open();
    });
    manager->WaitForCompletion();
    EXPECT_TRUE(work.done.load(std::memory_order_acquire));
    EXPECT_EQ(manager->GetState(), 0);
    opener.join();
    delete manager;
}

INSTANTIATE_TEST_SUITE_P(Attributes, ThreadPhoManagerJoinTest,
                         ::testing::Values(ThreadPhoManager::AllClear, 2));

TEST(ThreadPhoManagerTest, WaitForCompletionReturnsAtOnceForADetachedThread) {
    GatedWork work;
    ThreadPhoManager* manager = ThreadPhoManager::Create(RunGated);
    ASSERT_TRUE(manager->Execute(&work));
    ASSERT_TRUE(work.running.Wait());
    manager->WaitForCompletion();
    // The gate is still closed, so the work cannot have finished; a WaitForCompletion() that
    // waited would have been stuck on it.
    EXPECT_FALSE(work.done.load(std::memory_order_acquire));
    EXPECT_EQ(manager->GetState(), 2);
    work.release.Open();
    // A detached thread cannot be joined, so its end is observed by polling the state until it
    // returns to 0.
    EXPECT_TRUE(WaitUntil([&] { return manager->GetState() == 0; }));
    EXPECT_TRUE(work.done.load(std::memory_order_acquire));
    manager->WaitForRelease();
    delete manager;
}

TEST(ThreadPhoManagerTest, ExecuteOnABusyManagerStartsNothing) {
    GatedWork work;
    GatedWork second;
    ThreadPhoManager* manager = ThreadPhoManager::Create(RunGated);
    manager->SetAttr(ThreadPhoManager::Detached, false);
    ASSERT_TRUE(manager->Execute(&work));
    // Here the first thread may or may not have reached its function yet; the call after running
    // opens covers the case where it certainly has. Both must be refused and leave threadArg
    // pointing at the first work.
    EXPECT_FALSE(manager->Execute(&second));
    EXPECT_EQ(manager->threadArg, &work);
    ASSERT_TRUE(work.running.Wait());
    EXPECT_FALSE(manager->Execute(&second));
    work.release.Open();
    manager->WaitForCompletion();
    // Looked at after the first thread has been joined: the refused calls never ran the function
    // on the second work.
    EXPECT_FALSE(second.running.IsOpen());
    delete manager;
}

TEST(ThreadPhoManagerTest, AFailedStartStaysStartedAndCannotBeCancelled) {
    // A null function makes the start fail. Execute() returns false but has already stored the
    // argument and moved the state to 1, and that state blocks both a new Execute() and Cancel().
    ThreadPhoManager* manager = ThreadPhoManager::Create(nullptr);
    int arg = 0;
    EXPECT_FALSE(manager->Execute(&arg));
    EXPECT_EQ(manager->threadArg, &arg);
    EXPECT_EQ(manager->GetState(), 1);
    EXPECT_FALSE(manager->Execute(&arg));
    EXPECT_FALSE(manager->Cancel());
    EXPECT_EQ(manager->GetState(), 1);
    // Detached is still set, so this returns without touching the state. Only after the bit is
    // cleared does the same call bring the state from 1 back to 0.
    manager->WaitForCompletion();
    EXPECT_EQ(manager->GetState(), 1);
    manager->SetAttr(ThreadPhoManager::Detached, false);
    manager->WaitForCompletion();
    EXPECT_EQ(manager->GetState(), 0);
    // Called directly on this thread: with a null function the wrapper returns null instead of
    // calling through it.
    EXPECT_EQ(ThreadPhoManager::PhoWrapper(manager), nullptr);
    delete manager;
}

TEST(ThreadPhoManagerTest, CancelEndsARunningThread) {
    CancellableWork work;
    ThreadPhoManager* manager = ThreadPhoManager::Create(RunUntilCancelled);
    // Before Execute() there is no thread to cancel, so the answer is false, as it is again after
    // the successful cancel below.
    EXPECT_FALSE(manager->Cancel());
    ASSERT_TRUE(manager->Execute(&work));
    ASSERT_TRUE(work.running.Wait());
    EXPECT_TRUE(manager->Cancel());
    EXPECT_EQ(manager->GetState(), 0);
    EXPECT_FALSE(manager->Cancel());
    // The manager is detached, so there is no join. Waiting for the gate keeps work, which lives
    // on this stack, alive until the thread's guard has used it.
    EXPECT_TRUE(work.unwound.Wait());
    delete manager;
}

// ---- Thread ---------------------------------------------------------------------------

class AnsweringThread : public Thread {
public:
    void run() override {
        release.Wait();
        answer = 42;
    }
    Gate release;
    int answer = 0;
};

class ThrowingThread : public Thread {
public:
    // Inside the initializer the name raise means the parameter, so the argument is moved into the
    // member of the same name.
    explicit ThrowingThread(std::function<void()> raise) : raise(std::move(raise)) {}
    void run() override { raise(); }

private:
    std::function<void()> raise;
};

// True for either outcome, so a poller does not hang when run() throws. The acquire loads also
// make what the thread wrote before setting the flag, such as an answer or failure text, visible
// to the caller.
bool Over(const Thread& thread) {
    return thread.finished.load(std::memory_order_acquire) || thread.failed.load(std::memory_order_acquire);
}

TEST(ThreadTest, APollingThreadSeesFinishedAndTheResult) {
    auto* thread = new AnsweringThread;
    // The manager is created by start(); a Thread that has not been started has none.
    EXPECT_EQ(thread->manager, nullptr);
    thread->start();
    ASSERT_NE(thread->manager, nullptr);
    // The thread cannot have finished, since run() waits for the release gate that is opened
    // further down.
    EXPECT_FALSE(thread->finished.load(std::memory_order_acquire));
    int seen = 0;
    std::thread poller([&] {
        while (!Over(*thread)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // answer is a plain int, so it may be read only after Over() has returned true.
        seen = thread->answer;
    });
    thread->release.Open();
    poller.join();
    EXPECT_TRUE(thread->finished.load(std::memory_order_acquire));
    EXPECT_FALSE(thread->failed.load(std::memory_order_acquire));
    EXPECT_EQ(seen, 42);
    // Destroyed as soon as it is seen finished, as its users do.
    delete thread;
}

struct FailureCase {
    const char* name;
    std::function<void()> raise;
    const char* failure;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ThreadFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ThreadFailureTest, AnErrorInRunSetsFailedAndNotFinished) {
    auto* thread = new ThrowingThread(GetParam().raise);
    thread->start();
    ASSERT_TRUE(WaitUntil([&] { return Over(*thread); }));
    EXPECT_TRUE(thread->failed.load(std::memory_order_acquire));
    EXPECT_FALSE(thread->finished.load(std::memory_order_acquire));
    // The text is what() for anything derived from std::exception. A thrown int such as 7 has no
    // text, and the fixed "Unknown error" stands in for it.
    EXPECT_EQ(thread->failure, GetParam().failure);
    delete thread;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, ThreadFailureTest,
    ::testing::Values(
        FailureCase{"StdException", [] { throw std::runtime_error("boom"); }, "boom"},
        FailureCase{"QuilError",
                    [] { throw QuilError("Invalid Prompt: test is not interactive", "t", ""); },
                    "Invalid Prompt: test is not interactive"},
        FailureCase{"Other", [] { throw 7; }, "Unknown error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThreadTest, GoOnTheCallingThreadRunsTheWork) {
    AnsweringThread thread;
    // The gate has to be open beforehand: run() executes on this very thread, and nobody else
    // would open it.
    thread.release.Open();
    EXPECT_EQ(spawner(&thread), nullptr);
    EXPECT_EQ(thread.answer, 42);
    EXPECT_TRUE(thread.finished.load(std::memory_order_acquire));
    EXPECT_EQ(thread.manager, nullptr);
    // Without a manager there is nothing to cancel, and the call must cope with the null pointer.
    thread.cancel();
}

TEST(ThreadTest, GoPassesTheErrorOnAfterRecordingIt) {
    ThrowingThread thread([] { throw std::logic_error("bad state"); });
    // On the calling thread the exception comes out of go() after failed and failure have been
    // set, so a direct caller sees both.
    EXPECT_THROW(thread.go(), std::logic_error);
    EXPECT_TRUE(thread.failed.load(std::memory_order_acquire));
    EXPECT_FALSE(thread.finished.load(std::memory_order_acquire));
    EXPECT_EQ(thread.failure, "bad state");
}

// Ends its own thread from inside run().
class ExitingThread : public Thread {
public:
    void run() override {
        UnwindGuard guard{unwound};
        // On Linux pthread_exit unwinds the stack much as an exception does, so the guard's
        // destructor runs. The unwinding must not be recorded as an error of run().
        pthread_exit(nullptr);
    }
    Gate unwound;
};

TEST(ThreadTest, PthreadExitInRunEndsTheThreadWithoutCallingItFailed) {
    auto* thread = new ExitingThread;
    thread->start();
    ASSERT_TRUE(thread->unwound.Wait());
    EXPECT_FALSE(thread->failed.load(std::memory_order_acquire));
    EXPECT_FALSE(thread->finished.load(std::memory_order_acquire));
    delete thread;
}

class CancellableThread : public Thread {
public:
    void run() override { RunUntilCancelled(&work); }
    CancellableWork work;
};

TEST(ThreadTest, CancelUnwindsTheWorkWithoutCallingItFailed) {
    auto* thread = new CancellableThread;
    thread->start();
    ASSERT_TRUE(thread->work.running.Wait());
    thread->cancel();
    EXPECT_EQ(thread->manager->GetState(), 0);
    // work is a member of the thread object, so the guard must have opened this gate before the
    // object is deleted.
    ASSERT_TRUE(thread->work.unwound.Wait());
    EXPECT_FALSE(thread->failed.load(std::memory_order_acquire));
    EXPECT_FALSE(thread->finished.load(std::memory_order_acquire));
    delete thread;
}

}  // namespace
