// Identification over a device list of 100,000 records (about 31 MB): what its peak resident
// memory adds over the same process that only initialised the component, against the list's
// size. The child has the console simulation preloaded, which serves the list as the kernel's
// too, so that everything identification reads of it is measured.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "ChildPeak.h"
#include "DeviceListFile.h"
#include "Registration.h"
#include "support/ScratchDirectory.h"

namespace {

ScratchDirectory& Scratch() {
    static ScratchDirectory directory("identification-memory");
    return directory;
}

double PeakKiB(const std::string& list, bool identify) {
    std::vector<std::string> arguments{KESTRIN_IDENTIFY_ONCE, KESTRIN_BENCH_LIBRARY, list};
    if (identify) arguments.emplace_back("identify");
    const long peak = ChildPeak::KiB(arguments, {"LD_PRELOAD=" KESTRIN_CONSOLE_SIM, "KESTRIN_SIM_INPUT_DEVICES=" + list});
    if (peak < 0) throw std::runtime_error("identify-once failed");
    return static_cast<double>(peak);
}

const Registration registration{[] {
    const std::string list = DeviceListFile::Write(Scratch().Path() / "100000.devices", 100000).string();
    // In KiB: the peak grows by a fraction of a MiB, which a row in MiB would round away.
    const double listKiB = static_cast<double>(std::filesystem::file_size(list)) / 1024.0;
    Registration::Compare({"identification over 100,000 records: peak resident memory",
                           {"peak over the idle process", {}, [list] { return PeakKiB(list, true) - PeakKiB(list, false); },
                            "KiB"},
                           {{"the list's size", {}, [listKiB] { return listKiB; }, "KiB"}},
                           2, "<= 2x the list", 3});
}};

}  // namespace
