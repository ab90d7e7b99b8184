/*
 * Owns one descriptor number, where -1 means none: a move leaves -1 in the source, so its
 * destructor closes nothing.
 */
#include "common/FileDescriptor.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/WriteAll.h"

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

int FileDescriptor::WriteAll(const void* data, std::size_t size) const { return ::WriteAll(fd, data, size); }

int FileDescriptor::ReadAll(std::string& bytes) const {
    constexpr std::size_t chunk = 64 * 1024;
    std::size_t done = 0;
    for (;;) {
        // Room for a full chunk is added before each read and trimmed to what arrived: 100000
        // bytes come as 65536, then 34464, then 0, which ends the loop. pread leaves the file
        // offset alone.
        bytes.resize(done + chunk);
        const ssize_t count = pread(fd, bytes.data() + done, chunk, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        bytes.resize(done + (count > 0 ? static_cast<std::size_t>(count) : 0));
        if (count < 0) return errno;
        if (count == 0) return 0;
        done += static_cast<std::size_t>(count);
    }
}
