// Records what a process does to make one file durable, for the tests to see the order of it:
// preloaded as libsaverecorder.so. While KESTRIN_SAVE_LOG names a log and KESTRIN_SAVE_TARGET a
// file, these calls append a line each to the log, in the order they are made:
//   create            mkostemp of a name beginning with the file's name (its temporary)
//   write             a write to the temporary
//   fsync file        fsync of the temporary
//   rename            rename of anything onto the file
//   fsync directory   fsync of the file's directory
// Everything else goes to the real functions unrecorded.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#define SAVERECORDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The temporary's identity, once made.
std::atomic<dev_t> temporaryDevice{0};
std::atomic<ino_t> temporaryInode{0};

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Appended with the system calls themselves, so that the log's own writes are not recorded.
void Log(const char* line) {
    const char* log = Setting("KESTRIN_SAVE_LOG");
    if (log == nullptr) return;
    const int saved = errno;
    const int fd =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    if (fd >= 0) {
        const std::string text = std::string(line) + "\n";
        [[maybe_unused]] const long written = syscall(SYS_write, fd, text.data(), text.size());
        syscall(SYS_close, fd);
    }
    errno = saved;
}

bool IsTemporary(int fd) {
    struct stat status {};
    return temporaryInode.load() != 0 && fstat(fd, &status) == 0 && status.st_ino == temporaryInode.load() &&
           status.st_dev == temporaryDevice.load();
}

bool IsTargetsDirectory(int fd) {
    const char* target = Setting("KESTRIN_SAVE_TARGET");
    if (target == nullptr) return false;
    std::string directory(target);
    const std::size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    struct stat given {}, wanted {};
    return fstat(fd, &given) == 0 && S_ISDIR(given.st_mode) && stat(directory.c_str(), &wanted) == 0 &&
           given.st_ino == wanted.st_ino && given.st_dev == wanted.st_dev;
}

}  // namespace

SAVERECORDER_EXPORT int mkostemp(char* pattern, int flags) {
    static const auto real = Next<int (*)(char*, int)>("mkostemp");
    const int fd = real == nullptr ? -1 : real(pattern, flags);
    const char* target = Setting("KESTRIN_SAVE_TARGET");
    struct stat status {};
    if (fd >= 0 && target != nullptr && std::strncmp(pattern, target, std::strlen(target)) == 0 &&
        fstat(fd, &status) == 0) {
        temporaryDevice.store(status.st_dev);
        temporaryInode.store(status.st_ino);
        Log("create");
    }
    return fd;
}

SAVERECORDER_EXPORT ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (IsTemporary(fd)) Log("write");
    return real(fd, data, size);
}

SAVERECORDER_EXPORT int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    if (IsTemporary(fd)) Log("fsync file");
    else if (IsTargetsDirectory(fd)) Log("fsync directory");
    return real(fd);
}

SAVERECORDER_EXPORT int rename(const char* from, const char* to) {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    const char* target = Setting("KESTRIN_SAVE_TARGET");
    if (target != nullptr && std::strcmp(to, target) == 0) Log("rename");
    return real(from, to);
}
