/*
 * Wraps POSIX file locking and the dynamic loader in small functions that report failure through
 * their return values.
 */
#include "framework/SystemUtil.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <string_view>

#include "common/DebugOutput.h"

void* const DLIB_NONE = nullptr;

int GetThreadID() { return static_cast<int>(pthread_self()); }

off_t do_lseek(int fd) {
    const off_t position = lseek(fd, 0, SEEK_CUR);
    if (position == -1) return -1;
    const off_t end = lseek(fd, 0, SEEK_END);
    if (lseek(fd, position, SEEK_SET) == -1) return -1;
    return end;
}

int lockfile(int fd) { return lockf(fd, F_LOCK, do_lseek(fd)); }

// Covers the range taken by lockfile only if the file's position and size are unchanged since
// then, as both are read anew.
int unlockfile(int fd) { return lockf(fd, F_ULOCK, do_lseek(fd)); }

void* OpenDynamicLib(const char* path) {
    void* lib = dlopen(path, RTLD_LAZY);
    if (lib != DLIB_NONE) return lib;
    // dlerror clears the pending message when it is called, so its result is kept for the two uses
    // below.
    const char* reason = dlerror();
    dbgprintf("%s\n", reason != nullptr ? reason : "dlopen failed");
    return DLIB_NONE;
}

void* GetFnAddress(void* lib, const char* name) { return dlsym(lib, name); }

int CloseDynamicLib(void* lib) { return dlclose(lib); }

std::string GetLibName(const char* path) {
    std::string_view name(path);
    const std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    // The directory must be gone before the prefix test: plugins/libnet.so.2 becomes libnet.so.2,
    // then net.so.2, then net.
    if (name.starts_with("lib")) name.remove_prefix(3);
    const std::size_t suffix = name.find(".so");
    if (suffix != std::string_view::npos) name = name.substr(0, suffix);
    return std::string(name);
}
