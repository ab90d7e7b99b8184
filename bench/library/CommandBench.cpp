// Commands through the exported functions of the component, loaded with dlopen as a host
// loads it, each against its command floor (CommandFloor): the reply and events the floor
// builds are the ones the component gave. The benchmarks' variant of the component reads a
// 10-record device list that the benchmark writes, which the console simulation linked into this
// executable (its open, fopen and ioctl stand in for libc's) also serves as the kernel's list;
// the simulation records its console calls in memory, on both sides; the LED test's prompt is
// answered "No".

#include <fcntl.h>
#include <linux/kd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CommandFloor.h"
#include "ComparisonReporter.h"
#include "DeviceListFile.h"
#include "Keep.h"
#include "Registration.h"
#include "support/ScratchDirectory.h"
#include "integration/KestrinLibrary.h"
#include "sim/SimulatedConsole.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

std::vector<std::string>* recorded = nullptr;

// The host: records events while a reply is being captured; answers every prompt "No".
char* Host(const char* xml) {
    if (recorded != nullptr) recorded->emplace_back(xml);
    if (std::strncmp(xml, "<diagPrompt", 11) != 0) return nullptr;
    static const char answer[] = "<answer value=\"1\"/>";
    char* copy = new char[sizeof answer];
    std::memcpy(copy, answer, sizeof answer);
    return copy;
}

ScratchDirectory& Scratch() {
    static ScratchDirectory directory("commands");
    return directory;
}

const std::string& TenRecordList() {
    static const std::string path = DeviceListFile::Write(Scratch().Path() / "10.devices", 10).string();
    return path;
}

KestrinLibrary& Component() {
    static const SimulatedConsole console(0x02);
    static const ScopedEnvironmentVariable inMemory("KESTRIN_SIM_CONSOLE_LOG", ":memory:");
    static const ScopedEnvironmentVariable kernelList("KESTRIN_SIM_INPUT_DEVICES", TenRecordList().c_str());
    static KestrinLibrary library{KESTRIN_BENCH_LIBRARY};
    static const bool started = [] {
        using UseDeviceList = void (*)(const char*, const char*);
        const auto use = reinterpret_cast<UseDeviceList>(library.Symbol("KestrinBenchUseDeviceList"));
        if (use == nullptr) throw std::runtime_error("the benchmark variant exports no KestrinBenchUseDeviceList");
        use(TenRecordList().c_str(), "/nonexistent/kbmodel_desc.txt");
        library.Initialize("<init component=\"libkestrin.so\"/>");
        library.Register(&Host);
        return true;
    }();
    (void)started;
    return library;
}

// What identification reads: the kernel's list, looked at before and after it is opened, and
// the model file (which is not there).
void ReadDeviceList() {
    struct stat status {};
    stat(TenRecordList().c_str(), &status);
    const int fd = open(TenRecordList().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    fstat(fd, &status);
    static char buffer[64 * 1024];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
    stat("/nonexistent/kbmodel_desc.txt", &status);
}

// What the LED test asks of the console and the processors, and nothing else.
void LedCalls() {
    const int fd = open("/dev/console", O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char leds = 0;
    ioctl(fd, KDGETLED, &leds);
    ioctl(fd, KDSETLED, 7UL);
    ioctl(fd, KDSETLED, static_cast<unsigned long>(leds));
    close(fd);
    // After the try: the processors the process may use are asked for (every processor offered,
    // the answer read, the thread's own set put back) and the thread is given them.
    cpu_set_t own;
    cpu_set_t every;
    sched_getaffinity(0, sizeof own, &own);
    std::memset(&every, 0xff, sizeof every);
    sched_setaffinity(0, sizeof every, &every);
    sched_getaffinity(0, sizeof every, &every);
    sched_setaffinity(0, sizeof own, &own);
    sched_setaffinity(0, sizeof every, &every);
}

// The reply and events of command, checked to be the element expected.
std::string Captured(const std::string& command, const char* expectedRoot, std::vector<std::string>& events) {
    recorded = &events;
    const std::string reply = Component().ExecuteUnchecked(command);
    recorded = nullptr;
    if (reply.rfind(std::string("<") + expectedRoot, 0) != 0) throw std::runtime_error(command + " answered " + reply);
    return reply;
}

// Whether the command must raise an exception on its way: the LED test's try answered "No".
enum class Raises { no, once };

void RegisterCommand(const std::string& row, const std::string& command, const char* expectedRoot,
                     std::function<void()> systemCalls, double target, Raises raises = Raises::no) {
    std::vector<std::string> events;
    const std::string reply = Captured(command, expectedRoot, events);
    const auto floor = std::make_shared<CommandFloor>(command, reply, events, &Host, std::move(systemCalls),
                                                      raises == Raises::once);
    Registration::Compare({row,
                           {"dlopen, ExecuteXMLCommand", [command] { Keep(Component().ExecuteUnchecked(command)); }, {}, ""},
                           {{"command floor", [floor] { Keep(floor->Once()); }, {}, ""}},
                           target, "", 0});
}

const Registration registration{[] {
    ComparisonReporter::CountAllocationsWith(&AllocationCounter::Allocations);
    RegisterCommand("getDiagVersion", "<getDiagVersion/>", "diagVersion", nullptr, 0);
    RegisterCommand("identification, 10-record fixture list", "<id component=\"libkestrin.so\"/>", "idResult",
                    &ReadDeviceList, 1.5);
    RegisterCommand("catalog", "<catalog component=\"libkestrin.so\"/>", "catResult", nullptr, 1.5);
    RegisterCommand("LED test run answered \"No\", retries 0",
                    "<runTest component=\"libkestrin.so\" device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>",
                    "testResult", &LedCalls, 1.5, Raises::once);
    RegisterCommand("cancelTest (nothing running)", "<cancelTest device=\"keyboard0\" test=\"ledTest\"/>",
                    "diagOutput", nullptr, 0);
}};

}  // namespace
