#include "common/SaveTarget.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <system_error>

#include "common/FileDescriptor.h"

namespace {

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where the kernel found the file open on fd, or "" when it cannot say.
std::string PathOf(int fd) {
    char resolved[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = readlink(link.c_str(), resolved, sizeof resolved);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof resolved || resolved[0] != '/') return "";
    return std::string(resolved, static_cast<std::size_t>(length));
}

// While it lives, a reader that goes away makes a write fail with EPIPE instead of killing
// the host with SIGPIPE; a SIGPIPE raised meanwhile is taken back before the mask is restored.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
    }
    ~PipeSignalHeld() {
        if (!wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {}
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

private:
    sigset_t pipe;
    sigset_t previous;
    bool wasPending = false;
};

std::string WriteRegular(const FileDescriptor& file, std::string_view bytes) {
    // Space first: a full disk then fails before any old byte is overwritten.
    if (!bytes.empty() && fallocate(file.Get(), 0, 0, static_cast<off_t>(bytes.size())) != 0 && errno != EOPNOTSUPP &&
        errno != ENOSYS)
        return "no room for it: " + ErrorText(errno);
    if (const int error = file.WriteAll(bytes.data(), bytes.size())) return "cannot write it: " + ErrorText(error);
    if (ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0) return "cannot cut it to length: " + ErrorText(errno);
    if (fsync(file.Get()) != 0) return "cannot sync it: " + ErrorText(errno);
    return "";
}

std::string WriteStream(const FileDescriptor& file, std::string_view bytes) {
    const PipeSignalHeld held;
    if (const int error = file.WriteAll(bytes.data(), bytes.size())) return "cannot write it: " + ErrorText(error);
    // Devices and FIFOs mostly cannot be synced; what they took is all there is to check.
    fsync(file.Get());
    return "";
}

}  // namespace

SaveTarget::SaveTarget(const std::string& name) : path(name) {
    struct stat status {};
    if (lstat(name.c_str(), &status) != 0) {
        if (errno != ENOENT) Refuse("cannot examine it: " + ErrorText(errno));
        return;
    }
    if (S_ISLNK(status.st_mode)) FollowLink(name);
    else Classify(name, status);
}

void SaveTarget::FollowLink(const std::string& name) {
    const FileDescriptor file(open(name.c_str(), O_PATH | O_CLOEXEC));
    if (!file.IsOpen() && errno != ENOENT) return Refuse("cannot follow the link: " + ErrorText(errno));
    struct stat status {};
    struct stat named {};
    const std::string resolved = file.IsOpen() ? PathOf(file.Get()) : "";
    if (resolved.empty() || fstat(file.Get(), &status) != 0 || lstat(resolved.c_str(), &named) != 0 ||
        !SameFile(status, named)) {
        // A dangling link, or no way to name what it reaches: writing through it creates or
        // writes the file it names, as opening the name would.
        way = Way::inPlace;
        throughLink = true;
        return;
    }
    Classify(resolved, status);
}

void SaveTarget::Classify(const std::string& file, const struct stat& status) {
    path = file;
    type = status.st_mode & S_IFMT;
    if (S_ISREG(status.st_mode)) {
        exists = true;
        mode = status.st_mode & 0666;
    } else if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        way = Way::inPlace;
    } else {
        Refuse(S_ISDIR(status.st_mode) ? "it is a directory" : "it is not a file");
    }
}

void SaveTarget::Refuse(const std::string& why) {
    way = Way::none;
    problem = why;
}

std::string SaveTarget::WriteInPlace(std::string_view bytes) const {
    const int follow = throughLink ? O_CREAT : O_NOFOLLOW;
    const FileDescriptor file(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | follow, 0600));
    if (!file.IsOpen() && errno == ENXIO && S_ISFIFO(type)) return "a FIFO with no reader, skipped";
    if (!file.IsOpen()) return "cannot open it for writing: " + ErrorText(errno);
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) return "cannot examine it: " + ErrorText(errno);
    if (S_ISREG(status.st_mode)) return WriteRegular(file, bytes);
    if (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return WriteStream(file, bytes);
    return "it is not a file";
}
