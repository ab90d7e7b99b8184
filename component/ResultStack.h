#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <thread>

// Replies handed to the host, kept until the host frees them. A cancel command runs on a
// second host thread while the test command is still inside the library, so pushes and frees
// from two threads interleave: each free releases the newest reply of the calling thread (the
// newest of all when that thread has none on the stack), so each thread's reply stays valid
// until that thread frees it.
class ResultStack {
public:
    ResultStack() = default;
    ResultStack(const ResultStack&) = delete;
    ResultStack& operator=(const ResultStack&) = delete;

    // Copies reply (new[]) onto the stack and returns the copy; null only when memory is exhausted.
    char* Push(const std::string& reply) noexcept;
    void FreeLast() noexcept;
    std::size_t Size() const;

private:
    struct Entry {
        char* reply;
        std::thread::id owner;
    };
    mutable std::mutex mutex;
    std::deque<Entry> entries;
};
