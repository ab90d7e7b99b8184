#pragma once
#include "common/PortBackend.h"

// The real x86 I/O ports. Access to a port is requested from the kernel the first time a
// thread uses it (the kernel grants port access per thread); where it is refused, or on
// other architectures, reads give 0xFF (an idle bus) and writes are dropped.
class HardwarePorts : public PortBackend {
public:
    unsigned char In(unsigned short port) override;
    void Out(unsigned short port, unsigned char value) override;

private:
    static bool Permitted(unsigned short port);
};
