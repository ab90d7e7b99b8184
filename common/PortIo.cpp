/*
 * Sends every port access to the installed backend, or to one shared hardware object while none is
 * installed.
 */
#include "common/PortIo.h"

#include <atomic>

#include "common/HardwarePorts.h"
#include "common/PortBackend.h"

namespace {

std::atomic<PortBackend*> installed{nullptr};

PortBackend& CurrentBackend() {
    // Built at the first port access, even if a simulated device is installed by then, and reused
    // afterwards.
    static HardwarePorts hardware;
    PortBackend* backend = installed.load();
    return backend != nullptr ? *backend : hardware;
}

}  // namespace

void SetPortBackend(PortBackend* backend) { installed.store(backend); }

unsigned char dvmIoportinb(unsigned short port) { return CurrentBackend().In(port); }

void dvmIoportoutb(unsigned short port, unsigned char value) { CurrentBackend().Out(port, value); }
