#pragma once
#include <string>

#include "common/XmlObject.h"

class Device;

// The runs a device answers for: one of its tests, the cancel of one, and all its diagnoses
// in turn, each noted in the event log. The device's run methods hand over to it.
class DeviceRuns {
public:
    explicit DeviceRuns(Device& device) : device(device) {}

    std::string RunTest(XmlObject& request);
    void CancelTest(const XmlObject& request);
    std::string RunDiagnosis(XmlObject& request);

private:
    Device& device;
};
