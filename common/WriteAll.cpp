/*
 * Loops over write until nothing is left, waiting in poll only after EAGAIN.
 */
#include "common/WriteAll.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

int WriteAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds stall) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = write(fd, next, size);
        if (count > 0) {
            next += count;
            size -= static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // A zero count sets no errno, and retrying could loop forever.
        if (count == 0) return EIO;
        if (errno != EAGAIN) return errno;
        pollfd ready{fd, POLLOUT, 0};
        // The limit starts afresh with each wait, so a slow but steady reader can hold the call
        // far longer than stall.
        const int waited = poll(&ready, 1, static_cast<int>(stall.count()));
        if (waited == 0) return ETIMEDOUT;
        if (waited < 0 && errno != EINTR) return errno;
    }
    return 0;
}
