#pragma once
#include <pthread.h>

// A plain (non-recursive) mutex whose lock gives up after a timeout: a thread that locks it
// twice fails instead of hanging.
class [[gnu::visibility("default")]] Mutex {
public:
    Mutex();
    // Copy only a free mutex: the copy is a new, free mutex of the same kind.
    Mutex(const Mutex& other);
    Mutex& operator=(const Mutex&) = delete;
    ~Mutex();

    // Tries for about timeoutSeconds seconds in 10 ms steps; raises std::runtime_error when
    // the mutex stays taken (at once for a timeout of 0). line and file name the caller.
    void Lock(unsigned timeoutSeconds, int line, const char* file);
    void Unlock();

    pthread_mutex_t* handle;
    // The holder's line, for diagnosis; 0 when free.
    int ownerLine;
};
