#include "host/StateFileGuard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/HostText.h"

namespace host {

namespace {

std::optional<struct stat> StatOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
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

bool StateFileGuard::Exists() const { return StatOf(path).has_value(); }

std::optional<std::string> StateFileGuard::Contents() const {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool StateFileGuard::KeepAside() const { return std::rename(path.c_str(), AsidePath().c_str()) == 0; }

void StateFileGuard::BeforeSave() { beforeSave = StatOf(path); }

bool StateFileGuard::Saved() const {
    const std::optional<struct stat> after = StatOf(path);
    if (!after) return false;
    if (!beforeSave) return true;
    return after->st_ino != beforeSave->st_ino || after->st_dev != beforeSave->st_dev ||
           after->st_ctim.tv_sec != beforeSave->st_ctim.tv_sec ||
           after->st_ctim.tv_nsec != beforeSave->st_ctim.tv_nsec;
}

}  // namespace host
