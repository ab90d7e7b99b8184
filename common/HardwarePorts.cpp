/*
 * Reads and writes x86 I/O ports one byte at a time, each access first passing through Permitted.
 * On other architectures the same two methods touch no hardware.
 */
#include "common/HardwarePorts.h"

#include <unordered_map>

#include "common/DebugOutput.h"

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>

#include <cerrno>
#include <cstring>
#endif

namespace {
constexpr unsigned char idleBus = 0xFF;
}

#if defined(__i386__) || defined(__x86_64__)

bool HardwarePorts::Permitted(unsigned short port) {
    // Refusals are remembered as well as grants, so a refused port costs one ioperm call and one
    // debug line per thread.
    thread_local std::unordered_map<unsigned short, bool> permissions;
    const auto known = permissions.find(port);
    if (known != permissions.end()) return known->second;
    const bool granted = ioperm(port, 1, 1) == 0;
    if (!granted) dbgprintf("No access to I/O port 0x%04x: %s\n", port, std::strerror(errno));
    permissions.emplace(port, granted);
    return granted;
}

unsigned char HardwarePorts::In(unsigned short port) { return Permitted(port) ? inb(port) : idleBus; }

void HardwarePorts::Out(unsigned short port, unsigned char value) {
    // outb takes the value first, then the port.
    if (Permitted(port)) outb(value, port);
}

#else

unsigned char HardwarePorts::In(unsigned short) { return idleBus; }

void HardwarePorts::Out(unsigned short, unsigned char) {}

#endif
