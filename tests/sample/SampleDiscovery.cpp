// Identification in the sample component reads the device list and model description files a
// test names instead of the machine's own; null paths restore the machine's own.

#include "component/Export.h"
#include "keyboard/KeyboardDiscovery.h"

extern "C" KESTRIN_EXPORT void KestrinSampleUseDiscoveryFiles(const char* inputDevices, const char* modelDescription) {
    if (inputDevices == nullptr || modelDescription == nullptr) {
        ResetDiscoveryPaths();
        return;
    }
    DiscoveryPaths paths;
    paths.inputDevices = inputDevices;
    paths.modelDescription = modelDescription;
    SetDiscoveryPaths(paths);
}
