#include "common/Platform.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/XmlObject.h"

namespace {

constexpr int maskBits = 64;

bool SettingIsOn(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// Every processor the system has, up to the mask's width, when the process's own set is unknown.
std::uint64_t ConfiguredProcessorsMask() {
    const long configured = sysconf(_SC_NPROCESSORS_CONF);
    if (configured <= 0) return 1;
    if (configured >= maskBits) return ~std::uint64_t{0};
    return (std::uint64_t{1} << configured) - 1;
}

// The processors task may run on now (0: the calling thread), 0 when they cannot be read.
std::uint64_t AffinityMask(pid_t task) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(task, sizeof set, &set) != 0) return 0;
    std::uint64_t mask = 0;
    for (int cpu = 0; cpu < maskBits; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
    return mask;
}

std::string ProcessorModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        const std::size_t colon = line.find(':');
        if (line.rfind("model name", 0) != 0 || colon == std::string::npos) continue;
        const std::size_t start = line.find_first_not_of(" \t", colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return {};
}

// The processor model and counts, read once: they do not change while the process runs.
XmlObject Processors() {
    XmlObject processors;
    processors.name = "processors";
    processors.SetAttribute("online", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    processors.SetAttribute("configured", std::to_string(sysconf(_SC_NPROCESSORS_CONF)));
    if (const std::string model = ProcessorModel(); !model.empty()) processors.SetAttribute("model", model);
    return processors;
}

std::string KiB(long pages) {
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize <= 0) return "0";
    return std::to_string(static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize) / 1024);
}

XmlObject Memory() {
    XmlObject memory;
    memory.name = "memory";
    memory.SetAttribute("totalKiB", KiB(sysconf(_SC_PHYS_PAGES)));
    memory.SetAttribute("availableKiB", KiB(sysconf(_SC_AVPHYS_PAGES)));
    return memory;
}

}  // namespace

bool dvmIsFactory() { return SettingIsOn("KELVODIAGSFACTORY"); }

bool dvmIsDiagsCD() { return SettingIsOn("KELVODIAGSCD"); }

bool dvmIsRunningHARL_RemoteTerminal() { return SettingIsOn("KELVODIAGSREMOTE"); }

// Processors and memory; the input devices are left out, since nothing consults them and a
// machine may list thousands.
std::string dvmGetHWResourceInfo() {
    static const XmlObject processors = Processors();
    XmlObject resources;
    resources.name = "hwResources";
    resources.AddObject(processors);
    resources.AddObject(Memory());
    return resources.GetXmlString();
}

int dvmGetCurrentCPU() { return sched_getcpu(); }

// The kernel narrows any set a thread asks for to the processors its process may use (its
// cpuset, the online processors), whatever any thread was bound to: so the calling thread asks
// for every processor, reads what it got and is put back at once. Where the system refuses,
// the sets the main and the calling thread have now stand in.
std::uint64_t dvmGetCpuAvailMask() {
    cpu_set_t own;
    CPU_ZERO(&own);
    if (sched_getaffinity(0, sizeof own, &own) == 0) {
        cpu_set_t every;
        std::memset(&every, 0xff, sizeof every);
        if (sched_setaffinity(0, sizeof every, &every) == 0) {
            const std::uint64_t mask = AffinityMask(0);
            sched_setaffinity(0, sizeof own, &own);
            if (mask != 0) return mask;
        }
    }
    const std::uint64_t mask = AffinityMask(getpid()) | AffinityMask(0);
    return mask != 0 ? mask : ConfiguredProcessorsMask();
}

bool dvmSetTaskAffinity(std::uint64_t mask) {
    if (mask == 0) return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < maskBits; ++cpu)
        if (mask & (std::uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    // Pid 0 is the calling thread, not the whole process.
    return sched_setaffinity(0, sizeof set, &set) == 0;
}
