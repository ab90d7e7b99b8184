#include "host/StateFileGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/HostText.h"

namespace host {

namespace {

std::optional<struct stat> StatOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

// Whether a file is there now and is not the one seen before (another file, or written since).
bool WrittenSince(const std::optional<struct stat>& before, const std::string& path) {
    const std::optional<struct stat> after = StatOf(path);
    if (!after) return false;
    if (!before) return true;
    return after->st_ino != before->st_ino || after->st_dev != before->st_dev ||
           after->st_ctim.tv_sec != before->st_ctim.tv_sec || after->st_ctim.tv_nsec != before->st_ctim.tv_nsec;
}

}  // namespace

std::optional<std::string> StateFileGuard::Refusal() const {
    // Opened without blocking (a FIFO with no writer) and judged by what was opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    struct stat status {};
    const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    close(fd);
    if (!regular) return Tr("not a regular file");
    return std::nullopt;
}

void StateFileGuard::BeforeRun() { asideBeforeRun = StatOf(AsidePath()); }

bool StateFileGuard::KeptAside() const { return WrittenSince(asideBeforeRun, AsidePath()); }

void StateFileGuard::BeforeSave() { beforeSave = StatOf(path); }

bool StateFileGuard::Saved() const { return WrittenSince(beforeSave, path); }

}  // namespace host
