/*
 * Answers fsync according to one process-wide flag; nested switches must end in reverse order, as
 * each restores the value it replaced.
 */
#include "SyncSwitch.h"

#include <dlfcn.h>

#include <atomic>

namespace {
std::atomic<bool> syncing{true};
}

SyncSwitch::SyncSwitch(bool sync) : previous(syncing.exchange(sync)) {}

SyncSwitch::~SyncSwitch() { syncing.store(previous); }

extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    // RTLD_NEXT skips this definition, so the call reaches libc's.
    static const auto libcFsync = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    return syncing.load() ? libcFsync(fd) : 0;
}
