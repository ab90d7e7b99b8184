/*
 * Plays a keyboard controller behind the port and sleep hooks, using answers a test prepares. Once
 * the constructor has installed the object, a command or data write can change a register or queue
 * bytes in the output buffer, which later data reads drain and status reads report. Completed
 * reads, writes and sleeps share one log in call order, and a sleep only adds to a counter instead
 * of waiting.
 */
#include "sim/SimulatedI8042.h"

#include <algorithm>
#include <atomic>
#include <iomanip>

#include "common/TickTimer.h"

namespace {

constexpr unsigned short dataPort = 0x60;
constexpr unsigned short statusPort = 0x64;
constexpr unsigned short picMaskPort = 0x21;
constexpr unsigned char outputBufferFull = 0x01;
constexpr unsigned char inputBufferFull = 0x02;
constexpr unsigned char writeCommandByte = 0x60;
constexpr unsigned char readOutputPort = 0xD0;
constexpr unsigned char writeOutputPort = 0xD1;
constexpr unsigned char floatingBus = 0xFF;

// SleepMS takes a plain function, so the simulated sleep finds its clock here.
std::atomic<SimulatedI8042*> installed{nullptr};

}  // namespace

SimulatedI8042::SimulatedI8042() {
    installed = this;
    SetPortBackend(this);
    SetSleepFunction(&SimulatedI8042::SleepFor);
}

SimulatedI8042::~SimulatedI8042() {
    // The sleep hook goes before the pointer is cleared, because SleepFor dereferences it without
    // a check.
    SetSleepFunction(nullptr);
    SetPortBackend(nullptr);
    installed = nullptr;
}

void SimulatedI8042::Answer(unsigned short port, unsigned char command,
                            std::vector<Bytes> answers) {
    // Replaces any earlier script for this pair and restarts its write count at zero.
    scripts[{port, command}] = Script{std::move(answers)};
}

void SimulatedI8042::QueueOutput(const Bytes& bytes) {
    outputBuffer.insert(outputBuffer.end(), bytes.begin(), bytes.end());
}

void SimulatedI8042::HoldInputBufferFull(int statusReads) { inputBufferFullReads = statusReads; }

void SimulatedI8042::StickInputBufferFull() { inputBufferStuck = true; }

// With afterReads 2, two reads succeed and the third and later ones throw, as the count stays at
// zero.
void SimulatedI8042::FailReadsOf(unsigned short port, int afterReads) {
    readsBeforeFailure[port] = afterReads;
}

std::vector<int> SimulatedI8042::Values(Kind kind, unsigned short port) const {
    std::vector<int> values;
    for (const Access& access : log) {
        if (access.kind == kind && (kind == Kind::Sleep || access.port == port)) {
            values.push_back(access.value);
        }
    }
    return values;
}

unsigned char SimulatedI8042::In(unsigned short port) {
    // Throws before anything is consumed or recorded, so a failed read leaves no log entry and
    // loses no byte.
    ThrowIfFailing(port);
    unsigned char value = floatingBus;
    if (port == statusPort) value = Status();
    if (port == dataPort) value = ReadOutputBuffer();
    if (port == picMaskPort) value = interruptMask;
    Record(Kind::In, port, value);
    return value;
}

void SimulatedI8042::Out(unsigned short port, unsigned char value) {
    Record(Kind::Out, port, value);
    if (port == statusPort) ReceiveControllerCommand(value);
    if (port == dataPort) ReceiveData(value);
    if (port == picMaskPort) interruptMask = value;
}

void SimulatedI8042::SleepFor(int ms) {
    SimulatedI8042* sim = installed;
    sim->Record(Kind::Sleep, 0, ms);
    sim->elapsedMs += ms;
}

unsigned char SimulatedI8042::Status() {
    bool busy = inputBufferStuck || inputBufferFullReads > 0;
    // Status reads use up the hold: after HoldInputBufferFull(2), two reads show 0x02 and the
    // third no longer does, unless the buffer is stuck.
    if (inputBufferFullReads > 0) --inputBufferFullReads;
    return (busy ? inputBufferFull : 0) | (outputBuffer.empty() ? 0 : outputBufferFull);
}

unsigned char SimulatedI8042::ReadOutputBuffer() {
    if (!outputBuffer.empty()) {
        lastOutput = outputBuffer.front();
        outputBuffer.pop_front();
    }
    return lastOutput;
}

void SimulatedI8042::ThrowIfFailing(unsigned short port) {
    auto failing = readsBeforeFailure.find(port);
    if (failing == readsBeforeFailure.end()) return;
    if (failing->second == 0) throw PortFault("simulated port read failure");
    --failing->second;
}

void SimulatedI8042::ReceiveControllerCommand(unsigned char command) {
    // The value comes with the next data write, which ReceiveData then stores instead of looking
    // up a script.
    if (command == writeCommandByte || command == writeOutputPort) {
        pendingParameterCommand = command;
    } else if (command == readOutputPort) {
        outputBuffer.push_back(outputPort);
    } else {
        AnswerFromScript(statusPort, command);
    }
}

void SimulatedI8042::ReceiveData(unsigned char value) {
    if (!pendingParameterCommand) {
        AnswerFromScript(dataPort, value);
        return;
    }
    (*pendingParameterCommand == writeCommandByte ? commandByte : outputPort) = value;
    pendingParameterCommand.reset();
}

void SimulatedI8042::AnswerFromScript(unsigned short port, unsigned char command) {
    auto found = scripts.find({port, command});
    if (found == scripts.end() || found->second.answers.empty()) return;
    Script& script = found->second;
    // With two answers, writes 0, 1 and 2 pick answers 0, 1 and 1. The empty check above keeps
    // size() - 1 from wrapping around.
    const Bytes& answer = script.answers[std::min(script.writes, script.answers.size() - 1)];
    ++script.writes;
    QueueOutput(answer);
}

std::ostream& operator<<(std::ostream& out, const SimulatedI8042::Access& access) {
    if (access.kind == SimulatedI8042::Kind::Sleep) return out << "sleep " << access.value << " ms";
    const char* direction = access.kind == SimulatedI8042::Kind::In ? "in" : "out";
    // The value is an int, so it prints as a number: writing 0xD1 to port 0x64 gives "out 0x64
    // 0xd1".
    return out << direction << " 0x" << std::hex << access.port << " 0x" << access.value
               << std::dec;
}
