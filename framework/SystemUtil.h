#pragma once
// Small helpers over the operating system: thread identity, whole-file locks and the
// dynamic loader.
#include <sys/types.h>

#include <string>

// The handle of no library.
[[gnu::visibility("default")]] extern void* const DLIB_NONE;

// The calling thread's POSIX identifier.
[[gnu::visibility("default")]] int GetThreadID();

// The size of fd's file; its position is left where it was. -1 when a seek fails.
[[gnu::visibility("default")]] off_t do_lseek(int fd);
// Waits for and takes an exclusive lock from the current position over the file's length.
[[gnu::visibility("default")]] int lockfile(int fd);
[[gnu::visibility("default")]] int unlockfile(int fd);

// Loads a library (symbols resolved lazily); DLIB_NONE when that fails, with the loader's
// reason as a debug line.
[[gnu::visibility("default")]] void* OpenDynamicLib(const char* path);
[[gnu::visibility("default")]] void* GetFnAddress(void* lib, const char* name);
[[gnu::visibility("default")]] int CloseDynamicLib(void* lib);
// The short name of a library: /usr/lib/libfoo.so.1 gives foo.
[[gnu::visibility("default")]] std::string GetLibName(const char* path);
