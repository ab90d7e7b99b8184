#include "common/FileDescriptor.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        Close();
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

void FileDescriptor::Close() {
    if (fd >= 0) close(fd);
    fd = -1;
}

int FileDescriptor::WriteAll(const void* data, std::size_t size) const {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = write(fd, next, size);
        if (count > 0) {
            next += count;
            size -= static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count == 0) return EIO;
        if (errno != EAGAIN) return errno;
        pollfd ready{fd, POLLOUT, 0};
        const int waited = poll(&ready, 1, stallSeconds * 1000);
        if (waited == 0) return ETIMEDOUT;
        if (waited < 0 && errno != EINTR) return errno;
    }
    return 0;
}

int FileDescriptor::ReadAll(std::string& bytes) const {
    constexpr std::size_t chunk = 64 * 1024;
    std::size_t done = 0;
    for (;;) {
        bytes.resize(done + chunk);
        const ssize_t count = pread(fd, bytes.data() + done, chunk, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        bytes.resize(done + (count > 0 ? static_cast<std::size_t>(count) : 0));
        if (count < 0) return errno;
        if (count == 0) return 0;
        done += static_cast<std::size_t>(count);
    }
}
