#pragma once
#include <deque>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/PortBackend.h"

// An i8042 keyboard controller with a keyboard behind it, the master interrupt controller's mask
// register, and a clock, as the port I/O and SleepMS of the common library see them. While an
// object lives, every port access and every SleepMS goes to it instead of the hardware and the
// real sleep; each one is logged.
//
// Ports: 0x64 read gives the status (bit 0 output buffer full, bit 1 input buffer full), written
// takes a controller command; 0x60 read takes the next byte of the output buffer (once it is
// empty, the last byte delivered is read again, as on the hardware), written takes a keyboard
// command or the parameter of the controller commands 0x60 (command byte) and 0xD1 (output port);
// controller command 0xD0 answers the output port; 0x21 is a plain register. Other ports read
// 0xFF.
//
// Not thread-safe: one test thread drives it.
class SimulatedI8042 : public PortBackend {
public:
    using Bytes = std::vector<unsigned char>;

    enum class Kind { In, Out, Sleep };
    // One port access (port, value read or written) or one sleep (port 0, value in ms).
    struct Access {
        Kind kind;
        unsigned short port;
        int value;
        bool operator==(const Access&) const = default;

        static Access In(unsigned short port, unsigned char value) { return {Kind::In, port, value}; }
        static Access Out(unsigned short port, unsigned char value) { return {Kind::Out, port, value}; }
        static Access Sleep(int ms) { return {Kind::Sleep, 0, ms}; }
    };

    // What a port read throws once reads of that port are set to fail.
    class PortFault : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    SimulatedI8042();
    ~SimulatedI8042() override;
    SimulatedI8042(const SimulatedI8042&) = delete;
    SimulatedI8042& operator=(const SimulatedI8042&) = delete;

    // The answers to command written to port (0x60 keyboard, 0x64 controller): the n-th time
    // the command is written, answers[n] joins the output buffer; the last answer repeats.
    void Answer(unsigned short port, unsigned char command, std::vector<Bytes> answers);
    // Bytes waiting in the output buffer already, such as keys typed earlier.
    void QueueOutput(const Bytes& bytes);
    // The next statusReads reads of the status port show the input buffer full.
    void HoldInputBufferFull(int statusReads);
    // The input buffer never shows empty.
    void StickInputBufferFull();
    // Reads of port throw PortFault after the next afterReads reads of it.
    void FailReadsOf(unsigned short port, int afterReads);
    void SetInterruptMask(unsigned char mask) { interruptMask = mask; }

    unsigned char InterruptMask() const { return interruptMask; }
    unsigned char CommandByte() const { return commandByte; }
    unsigned char OutputPort() const { return outputPort; }
    const std::vector<Access>& Log() const { return log; }
    // The log entries of one kind on one port (any port for sleeps), values only.
    std::vector<int> Values(Kind kind, unsigned short port = 0) const;
    // Simulated time slept so far.
    int ElapsedMs() const { return elapsedMs; }

    unsigned char In(unsigned short port) override;
    void Out(unsigned short port, unsigned char value) override;

private:
    struct Script {
        std::vector<Bytes> answers;
        std::size_t writes = 0;
    };

    static void SleepFor(int ms);
    unsigned char Status();
    unsigned char ReadOutputBuffer();
    void ThrowIfFailing(unsigned short port);
    void ReceiveControllerCommand(unsigned char command);
    void ReceiveData(unsigned char value);
    void AnswerFromScript(unsigned short port, unsigned char command);
    void Record(Kind kind, unsigned short port, int value) { log.push_back({kind, port, value}); }

    std::map<std::pair<unsigned short, unsigned char>, Script> scripts;
    std::deque<unsigned char> outputBuffer;
    unsigned char lastOutput = 0;
    int inputBufferFullReads = 0;
    bool inputBufferStuck = false;
    std::map<unsigned short, int> readsBeforeFailure;
    std::optional<unsigned char> pendingParameterCommand;
    unsigned char commandByte = 0;
    unsigned char outputPort = 0;
    unsigned char interruptMask = 0;
    std::vector<Access> log;
    int elapsedMs = 0;
};

std::ostream& operator<<(std::ostream& out, const SimulatedI8042::Access& access);
