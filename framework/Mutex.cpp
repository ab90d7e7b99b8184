/*
 * Builds a lock with a timeout on a pthread mutex by trying, pausing and trying again.
 */
#include "framework/Mutex.h"

#include <stdexcept>
#include <string>

#include "common/StringUtil.h"
#include "common/TickTimer.h"

namespace {

// This count times the pause must make 1000 ms, or timeouts no longer match seconds: a timeout of
// 5 gives 500 tries, about 5 seconds.
constexpr unsigned attemptsPerSecond = 100;
constexpr int attemptPauseMs = 10;

std::string TimeoutMessage(int line, const char* file) {
    if (file == nullptr) return strprintf("Mutex Locking Error   Line: %d", line);
    return strprintf("Mutex Locking ErrorFile: %s   Line: %d", file, line);
}

// A default mutex, or null when the system cannot make one.
pthread_mutex_t* NewHandle() {
    auto* mutex = new pthread_mutex_t;
    if (pthread_mutex_init(mutex, nullptr) == 0) return mutex;
    delete mutex;
    return nullptr;
}

}  // namespace

Mutex::Mutex() : handle(NewHandle()), ownerLine(0) {}

// A free default mutex holds no state worth copying: a fresh one is the same.
Mutex::Mutex(const Mutex& other) : handle(NewHandle()), ownerLine(other.ownerLine) {}

Mutex::~Mutex() {
    if (handle == nullptr) return;
    pthread_mutex_destroy(handle);
    delete handle;
}

void Mutex::Lock(unsigned timeoutSeconds, int line, const char* file) {
    if (handle == nullptr) return;
    const unsigned attempts = timeoutSeconds * attemptsPerSecond;
    for (unsigned attempt = 0; attempt < attempts; ++attempt) {
        if (pthread_mutex_trylock(handle) == 0) {
            // Written only once the mutex is held, so a failed try leaves the holder's line alone.
            ownerLine = line;
            return;
        }
        SleepMS(attemptPauseMs);
    }
    throw std::runtime_error(TimeoutMessage(line, file));
}

void Mutex::Unlock() {
    // Cleared while the mutex is still held; done after the release, it could wipe out the next
    // holder's line.
    ownerLine = 0;
    if (handle != nullptr) pthread_mutex_unlock(handle);
}
