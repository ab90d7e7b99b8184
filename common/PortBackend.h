#pragma once
// Where x86 I/O port accesses go. The default backend is the hardware; tests install a
// simulated device.
class PortBackend {
public:
    virtual ~PortBackend() = default;
    virtual unsigned char In(unsigned short port) = 0;
    virtual void Out(unsigned short port, unsigned char value) = 0;
};

// Installs backend for every later port access; null restores the hardware backend.
// The caller keeps ownership.
void SetPortBackend(PortBackend* backend);
