// Built only into the benchmarks' variant of the component: identification reads a device
// list file that the benchmark wrote instead of the machine's own.

#include "component/Export.h"
#include "keyboard/KeyboardDiscovery.h"

extern "C" KESTRIN_EXPORT void KestrinBenchUseDeviceList(const char* inputDevices, const char* modelDescription) {
    DiscoveryPaths paths;
    paths.inputDevices = inputDevices;
    paths.modelDescription = modelDescription;
    SetDiscoveryPaths(paths);
}
