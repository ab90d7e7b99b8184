// A simulated Linux console for the keyboard LED requests, put in place of open, open64, ioctl
// and close: linked into a test executable (whose definitions win over libc's for every
// library) or preloaded as libconsolesim.so.
//
// Only while KESTRIN_SIM_CONSOLE_LOG names a log file (read at every open): opening
// "/dev/console" or any path beginning with "/sim/console" gives a simulated console, a real
// descriptor of /dev/null (a character device, as a console is), whose LEDs start at
// KESTRIN_SIM_CONSOLE_LEDS (decimal or 0x hex, default 0); "/sim/console-missing" fails with ENOENT. KDGETLED and KDSETLED work on
// the simulated LEDs, unless KESTRIN_SIM_CONSOLE_REFUSE is "KDGETLED" when that console was
// opened: then KDGETLED fails with ENOTTY, as on a console that is no virtual terminal; other
// requests fail with ENOTTY. Everything else goes to the real
// functions; an ioctl or close on a negative descriptor is logged on its way there, so that
// tests see a console that failed to open being used all the same.
//
// Each call on a simulated console appends one line "<monotonic ms> <call>" to the log named
// when it was opened (the log ":memory:" keeps the last lines in the process instead, for the
// benchmarks, whose figures must not include a file's open, append and close), <call> being one of
//   open <path>            open <path> -> ENOENT
//   KDGETLED -> <leds>     KDGETLED -> EFAULT     KDGETLED -> ENOTTY
//   KDSETLED <leds>        KDSETLED <value> -> EINVAL
//   ioctl 0x<request> -> ENOTTY
//   close
// and each ioctl or close on a negative descriptor appends to the log named at that moment
//   ioctl <descriptor> 0x<request>    close <descriptor>
// with requests in hex and every other number in decimal.
//
// The kernel's input-device list comes along: while KESTRIN_SIM_INPUT_DEVICES names a file,
// opening "/proc/bus/input/devices" (with open, open64, fopen or fopen64) opens that file, and
// looking at it (stat, stat64) looks at that file.
//
// And a signal during a save: while KESTRIN_SIM_SIGNAL_AT_SAVE holds a signal number, mkostemp
// (with which a state file's save makes its temporary file) raises that signal in the process
// before it makes the file, as if a person interrupted just then.

// This file defines open and open64 (stat and stat64) both, so it must see them as the two
// functions they are, not open as another name for open64 (as 64-bit file offsets declare it).
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#define CONSOLESIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using OpenFunction = int (*)(const char*, int, ...);
using IoctlFunction = int (*)(int, unsigned long, ...);
using CloseFunction = int (*)(int);
using FopenFunction = FILE* (*)(const char*, const char*);
using MkostempFunction = int (*)(char*, int);
using StatFunction = int (*)(const char*, struct stat*);
using Stat64Function = int (*)(const char*, struct stat64*);

constexpr const char* logVariable = "KESTRIN_SIM_CONSOLE_LOG";
constexpr const char* ledsVariable = "KESTRIN_SIM_CONSOLE_LEDS";
constexpr const char* refuseVariable = "KESTRIN_SIM_CONSOLE_REFUSE";
constexpr const char* missingConsole = "/sim/console-missing";
constexpr const char* simulatedPrefix = "/sim/console";
constexpr const char* backingDevice = "/dev/null";
constexpr const char* inputDevicesVariable = "KESTRIN_SIM_INPUT_DEVICES";
constexpr const char* kernelInputDevices = "/proc/bus/input/devices";
constexpr const char* signalAtSaveVariable = "KESTRIN_SIM_SIGNAL_AT_SAVE";
constexpr int passedFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
// The bits KDSETLED accepts: the LEDs and, four bits up, the keyboard's default flags.
constexpr unsigned long acceptedLedBits = 0x77;
constexpr unsigned char ledBits = 0x07;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

OpenFunction RealOpen() {
    static const auto real = Next<OpenFunction>("open");
    return real;
}

OpenFunction RealOpen64() {
    static const auto real = Next<OpenFunction>("open64");
    return real;
}

// The file read in place of the kernel's input-device list, or path itself.
const char* Listed(const char* path) {
    const char* listing = std::getenv(inputDevicesVariable);
    const bool replaced = listing != nullptr && *listing != '\0' && path != nullptr && std::strcmp(path, kernelInputDevices) == 0;
    return replaced ? listing : path;
}

IoctlFunction RealIoctl() {
    static const auto real = Next<IoctlFunction>("ioctl");
    return real;
}

CloseFunction RealClose() {
    static const auto real = Next<CloseFunction>("close");
    return real;
}

struct Console {
    unsigned char leds;
    std::string log;
    bool refusesGet;
};

// Never destroyed: descriptors may still be closed while the process exits.
struct Consoles {
    std::mutex mutex;
    std::map<int, Console> byDescriptor;
};

Consoles& SimulatedConsoles() {
    static auto* consoles = new Consoles;
    return *consoles;
}

long long MonotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The last lines of the log ":memory:", as a ring.
struct MemoryLog {
    std::mutex mutex;
    std::array<std::string, 64> lines;
    std::size_t next = 0;
};

void AppendToLog(const std::string& log, const std::string& call) {
    const std::string line = std::to_string(MonotonicMs()) + " " + call + "\n";
    if (log == ":memory:") {
        static auto* memory = new MemoryLog;  // never destroyed: calls may come while the process exits
        const std::lock_guard<std::mutex> lock(memory->mutex);
        memory->lines[memory->next++ % memory->lines.size()] = line;
        return;
    }
    OpenFunction open = RealOpen();
    const int fd = open == nullptr ? -1 : open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // One write per line, so that lines of several threads do not interleave.
    [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
    RealClose()(fd);
}

bool NeedsMode(int flags) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

bool IsSimulatedPath(const char* path) {
    return path != nullptr && (std::strcmp(path, "/dev/console") == 0 ||
                               std::strncmp(path, simulatedPrefix, std::strlen(simulatedPrefix)) == 0);
}

bool RefusesGet() {
    const char* refused = std::getenv(refuseVariable);
    return refused != nullptr && std::strcmp(refused, "KDGETLED") == 0;
}

unsigned char InitialLeds() {
    const char* leds = std::getenv(ledsVariable);
    return leds == nullptr ? 0 : static_cast<unsigned char>(std::strtoul(leds, nullptr, 0) & ledBits);
}

int Fail(int error) {
    errno = error;
    return -1;
}

int OpenSimulated(const char* path, int flags, const std::string& log) {
    if (std::strcmp(path, missingConsole) == 0) {
        AppendToLog(log, std::string("open ") + path + " -> ENOENT");
        errno = ENOENT;
        return -1;
    }
    // A real character device, as a console is, so that whatever the code under test asks of
    // the descriptor besides the LED requests (fstat, fcntl) gets a true answer.
    OpenFunction real = RealOpen();
    const int fd = real == nullptr ? Fail(ENOSYS) : real(backingDevice, O_RDONLY | (flags & passedFlags));
    if (fd < 0) return -1;
    Consoles& consoles = SimulatedConsoles();
    std::lock_guard lock(consoles.mutex);
    consoles.byDescriptor[fd] = Console{InitialLeds(), log, RefusesGet()};
    AppendToLog(log, std::string("open ") + path);
    return fd;
}

// A descriptor number handed out by the real open no longer names a simulated console, even
// when that one was closed behind this interposer's back.
void ForgetSimulated(int fd) {
    Consoles& consoles = SimulatedConsoles();
    std::lock_guard lock(consoles.mutex);
    consoles.byDescriptor.erase(fd);
}

int OpenFile(OpenFunction real, const char* path, int flags, mode_t mode) {
    const char* log = std::getenv(logVariable);
    if (log != nullptr && *log != '\0' && IsSimulatedPath(path)) {
        return OpenSimulated(path, flags, log);
    }
    if (real == nullptr) {
        errno = ENOSYS;
        return -1;
    }
    const int fd = real(Listed(path), flags, mode);
    if (fd >= 0) ForgetSimulated(fd);
    return fd;
}

int GetLeds(const Console& console, void* argument) {
    if (console.refusesGet) {
        AppendToLog(console.log, "KDGETLED -> ENOTTY");
        return Fail(ENOTTY);
    }
    if (argument == nullptr) {
        AppendToLog(console.log, "KDGETLED -> EFAULT");
        return Fail(EFAULT);
    }
    *static_cast<unsigned char*>(argument) = console.leds;
    AppendToLog(console.log, "KDGETLED -> " + std::to_string(console.leds));
    return 0;
}

int SetLeds(Console& console, unsigned long leds) {
    if ((leds & ~acceptedLedBits) != 0) {
        AppendToLog(console.log, "KDSETLED " + std::to_string(leds) + " -> EINVAL");
        return Fail(EINVAL);
    }
    console.leds = static_cast<unsigned char>(leds & ledBits);
    AppendToLog(console.log, "KDSETLED " + std::to_string(leds));
    return 0;
}

int UnknownRequest(const Console& console, unsigned long request) {
    char call[64];
    std::snprintf(call, sizeof call, "ioctl 0x%lx -> ENOTTY", request);
    AppendToLog(console.log, call);
    return Fail(ENOTTY);
}

// The result of request on a simulated console; nothing for any other descriptor.
std::optional<int> SimulatedIoctl(int fd, unsigned long request, void* argument) {
    Consoles& consoles = SimulatedConsoles();
    std::lock_guard lock(consoles.mutex);
    auto found = consoles.byDescriptor.find(fd);
    if (found == consoles.byDescriptor.end()) return std::nullopt;
    switch (request) {
    case KDGETLED: return GetLeds(found->second, argument);
    case KDSETLED: return SetLeds(found->second, reinterpret_cast<std::uintptr_t>(argument));
    default: return UnknownRequest(found->second, request);
    }
}

void CloseSimulated(int fd) {
    Consoles& consoles = SimulatedConsoles();
    std::lock_guard lock(consoles.mutex);
    auto found = consoles.byDescriptor.find(fd);
    if (found == consoles.byDescriptor.end()) return;
    AppendToLog(found->second.log, "close");
    consoles.byDescriptor.erase(found);
}

void LogUseOfNegativeDescriptor(const std::string& call) {
    const char* log = std::getenv(logVariable);
    if (log != nullptr && *log != '\0') AppendToLog(log, call);
}

mode_t ModeArgument(int flags, va_list arguments) {
    return NeedsMode(flags) ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

// No exception leaves these C functions: a failure of the simulation (out of memory) is an
// ordinary error result.

CONSOLESIM_EXPORT int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    try {
        return OpenFile(RealOpen(), path, flags, mode);
    } catch (...) {
        return Fail(ENOMEM);
    }
}

CONSOLESIM_EXPORT int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    try {
        return OpenFile(RealOpen64(), path, flags, mode);
    } catch (...) {
        return Fail(ENOMEM);
    }
}

CONSOLESIM_EXPORT FILE* fopen(const char* path, const char* mode) {
    static const auto real = Next<FopenFunction>("fopen");
    return real == nullptr ? nullptr : real(Listed(path), mode);
}

CONSOLESIM_EXPORT FILE* fopen64(const char* path, const char* mode) {
    static const auto real = Next<FopenFunction>("fopen64");
    return real == nullptr ? nullptr : real(Listed(path), mode);
}

CONSOLESIM_EXPORT int stat(const char* path, struct stat* status) {
    static const auto real = Next<StatFunction>("stat");
    return real == nullptr ? Fail(ENOSYS) : real(Listed(path), status);
}

CONSOLESIM_EXPORT int stat64(const char* path, struct stat64* status) {
    static const auto real = Next<Stat64Function>("stat64");
    return real == nullptr ? Fail(ENOSYS) : real(Listed(path), status);
}

CONSOLESIM_EXPORT int mkostemp(char* pattern, int flags) {
    static const auto real = Next<MkostempFunction>("mkostemp");
    if (const char* signal = std::getenv(signalAtSaveVariable); signal != nullptr && *signal != '\0')
        raise(std::atoi(signal));
    return real == nullptr ? Fail(ENOSYS) : real(pattern, flags);
}

CONSOLESIM_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
    // Every request takes at most one argument, a pointer or an integer in its place.
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    try {
        if (std::optional<int> simulated = SimulatedIoctl(fd, request, argument)) return *simulated;
        if (fd < 0) {
            char call[64];
            std::snprintf(call, sizeof call, "ioctl %d 0x%lx", fd, request);
            LogUseOfNegativeDescriptor(call);
        }
    } catch (...) {
        return Fail(ENOMEM);
    }
    IoctlFunction real = RealIoctl();
    return real == nullptr ? Fail(ENOSYS) : real(fd, request, argument);
}

CONSOLESIM_EXPORT int close(int fd) {
    try {
        CloseSimulated(fd);
        if (fd < 0) LogUseOfNegativeDescriptor("close " + std::to_string(fd));
    } catch (...) {
        // The descriptor is closed below all the same.
    }
    CloseFunction real = RealClose();
    return real == nullptr ? Fail(ENOSYS) : real(fd);
}
