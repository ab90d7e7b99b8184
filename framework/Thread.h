#pragma once
#include <atomic>
#include <string>

class ThreadPhoManager;

// Work that runs on a thread of its own: a subclass implements run(), start() launches it.
// Other threads poll finished (or failed) to learn that the work is over; a Thread must not
// be destroyed while its work still runs.
class [[gnu::visibility("default")]] Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    virtual void run() = 0;
    virtual ~Thread();

    void start();
    // Runs the work on the calling thread; the thread entry calls it.
    void go();
    void cancel();

    // Published with release once run() has returned; read it with acquire.
    std::atomic<bool> finished{false};
    ThreadPhoManager* manager = nullptr;
    // Published with release when run() ended by an error; failure holds its text then.
    std::atomic<bool> failed{false};
    std::string failure;

private:
    void RecordFailure(std::string text);
};

// The thread entry handed to the manager: runs the Thread's work.
[[gnu::visibility("default")]] void* spawner(void* thread);
