#include "host/ResultsFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/HostText.h"

namespace host {

std::optional<std::string> ResultsFile::Refusal() const {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string(std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) return Tr("not a regular file");
    return std::nullopt;
}

std::optional<std::string> ResultsFile::Append(const std::string& records) const {
    // Opened without blocking and judged by what was opened: the path may have changed since.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) return std::string(std::strerror(errno));
    std::optional<std::string> refusal;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        refusal = Tr("not a regular file");
    } else if (flock(fd, LOCK_EX) != 0 || fstat(fd, &status) != 0) {
        refusal = std::string(std::strerror(errno));
    } else {
        for (std::size_t done = 0; done < records.size() && !refusal;) {
            const ssize_t written = write(fd, records.data() + done, records.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) refusal = std::string(std::strerror(written < 0 ? errno : EIO));
            else done += static_cast<std::size_t>(written);
        }
        // A run's records go in whole or not at all: what went in of them is taken back.
        if (refusal && ftruncate(fd, status.st_size) != 0) *refusal += std::string("; ") + std::strerror(errno);
    }
    if (close(fd) != 0 && !refusal) refusal = std::string(std::strerror(errno));
    return refusal;
}

}  // namespace host
