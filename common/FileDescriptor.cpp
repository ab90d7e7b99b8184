#include "common/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/WriteAll.h"

FileDescriptor FileDescriptor::OpenRegular(const std::string& path, std::string& problem) {
    problem.clear();
    // Looked at before it is opened, as opening some devices does something (a watchdog, a
    // tape drive); and once more when open, as the path may name another file by then.
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) problem = std::strerror(errno);
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode)) {
        problem = notRegularFile;
        return FileDescriptor();
    }
    // Non-blocking: a FIFO put there meanwhile must not wait for a writer.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen() || fstat(file.Get(), &status) != 0) {
        problem = std::strerror(errno);
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode)) {
        problem = notRegularFile;
        return FileDescriptor();
    }
    return file;
}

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
