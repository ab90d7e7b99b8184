#include "common/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>

#include <kestrin/SiblingName.h>

namespace {

constexpr std::size_t randomLength = 6;  // mkostemp's XXXXXX
constexpr std::size_t maxPidDigits = 9;
constexpr char temporaryTag[] = ".tmp-";
// Where a temporary name had to be shortened, the file also names its target in full here, so
// that a leftover is never tied to its target by a digest alone.
constexpr char targetAttribute[] = "user.kestrin.target";

std::string DirectoryOf(const std::string& path) {
    const std::string directory = std::filesystem::path(path).parent_path().string();
    return directory.empty() ? "." : directory;
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// What every temporary name for target begins with: target's name (shortened where the tag,
// the PID and the random letters would not fit beside it) and the tag.
std::string TemporaryPrefix(const std::string& target) {
    const std::string name = FileNameOf(target);
    return kestrin::SiblingStem(name, sizeof temporaryTag - 1 + maxPidDigits + 1 + randomLength) + temporaryTag;
}

bool Shortened(const std::string& target) { return TemporaryPrefix(target) != FileNameOf(target) + temporaryTag; }

// Whether the open file says it was made for the target named name.
bool NamesTarget(int file, const std::string& name) {
    std::string named(name.size() + 1, '\0');
    const ssize_t size = fgetxattr(file, targetAttribute, named.data(), named.size());
    return size >= 0 && named.compare(0, static_cast<std::size_t>(size), name) == 0 &&
           static_cast<std::size_t>(size) == name.size();
}

// The writer's PID when name is exactly prefix + PID + "-" + six letters or digits.
std::optional<pid_t> WriterOf(const std::string& name, const std::string& prefix) {
    if (name.size() < prefix.size() + 2 + randomLength || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::size_t dash = name.size() - randomLength - 1;
    const std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (name[dash] != '-' || digits.empty() || digits.size() > maxPidDigits || digits[0] == '0') return std::nullopt;
    for (const char c : digits)
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
    for (std::size_t i = dash + 1; i < name.size(); ++i)
        if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return std::nullopt;
    return static_cast<pid_t>(std::stol(digits));
}

// Only a definite "no such process" counts as gone.
bool IsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

// Removes name from directory if it is still a regular file of this user that nobody has
// locked (and that names tie as its target, when tie is not empty); a link is never followed,
// and a file swapped in meanwhile is left alone.
void RemoveIfUnused(int directory, const char* name, const std::string& tie) {
    const FileDescriptor file(openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.IsOpen()) return;
    struct stat opened {};
    struct stat named {};
    if (fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != geteuid()) return;
    if (!tie.empty() && !NamesTarget(file.Get(), tie)) return;
    if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return;
    if (fstatat(directory, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return;
    unlinkat(directory, name, 0);
}

// Whether this process has not yet looked for the leftovers of target in its directory. It looks
// once: a save then costs the same however full its directory is (a home directory, /var/tmp),
// and a writer killed later leaves its file to the next process that saves there.
bool FirstLookFor(const std::string& target) {
    struct stat directory {};
    if (stat(DirectoryOf(target).c_str(), &directory) != 0) return true;
    static std::mutex mutex;
    // A child forked after a look has not looked itself: the process is part of the key.
    static std::set<std::tuple<pid_t, dev_t, ino_t, std::string>> looked;
    const std::lock_guard<std::mutex> lock(mutex);
    return looked.emplace(getpid(), directory.st_dev, directory.st_ino, FileNameOf(target)).second;
}

void RemoveLeftoversOf(const std::string& target) {
    if (!FirstLookFor(target)) return;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(DirectoryOf(target).c_str()), closedir);
    if (directory == nullptr) return;
    const std::string prefix = TemporaryPrefix(target);
    const std::string tie = Shortened(target) ? FileNameOf(target) : "";
    while (const dirent* entry = readdir(directory.get())) {
        const std::optional<pid_t> writer = WriterOf(entry->d_name, prefix);
        if (writer && IsGone(*writer)) RemoveIfUnused(dirfd(directory.get()), entry->d_name, tie);
    }
}

// Makes the rename itself durable; the new file is in place already, so a failure here
// changes nothing about the result.
void SyncDirectoryOf(const std::string& target) {
    const FileDescriptor directory(open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.IsOpen()) fsync(directory.Get());
}

}  // namespace

AtomicFile::AtomicFile(std::string target, mode_t mode) : target(std::move(target)) {
    RemoveLeftoversOf(this->target);
    const std::string directory = this->target.substr(0, this->target.size() - FileNameOf(this->target).size());
    std::string pattern = directory + TemporaryPrefix(this->target) + std::to_string(getpid()) + "-XXXXXX";
    file = FileDescriptor(mkostemp(pattern.data(), O_CLOEXEC));
    if (!file.IsOpen()) {
        error = errno;
        return;
    }
    temporary = pattern;
    // Nobody else has the new file yet, so the lock is taken at once. A file system without
    // extended attributes keeps a shortened leftover rather than removing it on a guess.
    if (flock(file.Get(), LOCK_EX) != 0 || fchmod(file.Get(), mode) != 0) error = errno;
    if (Shortened(this->target)) {
        const std::string name = FileNameOf(this->target);
        fsetxattr(file.Get(), targetAttribute, name.data(), name.size(), 0);
    }
}

int AtomicFile::WriteAt(off_t offset, const void* data, std::size_t size) const {
    if (error != 0) return error;
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = pwrite(file.Get(), bytes + done, size - done, offset + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written < 0 ? errno : EIO;
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

int AtomicFile::Resize(off_t size) const {
    if (error != 0) return error;
    return ftruncate(file.Get(), size) == 0 ? 0 : errno;
}

AtomicFile::~AtomicFile() {
    if (!temporary.empty() && !committed) unlink(temporary.c_str());
}

int AtomicFile::Commit() {
    if (error != 0) return error;
    if (fsync(file.Get()) != 0) return errno;
    if (std::rename(temporary.c_str(), target.c_str()) != 0) return errno;
    committed = true;
    file.Close();
    SyncDirectoryOf(target);
    return 0;
}
