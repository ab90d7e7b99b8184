#pragma once
#include <string>

#include "common/XmlObject.h"
#include "framework/DeviceSet.h"

class TestComponent;

// The component's replies to the commands aimed at one of its devices (run a test, cancel
// one, run the diagnoses, a device action) and to the query of a set of devices. A device the
// component does not hold gets a reply that says so.
class DeviceOperations {
public:
    explicit DeviceOperations(TestComponent& component) : component(component) {}

    std::string RunTest(XmlObject& command);
    std::string CancelTest(const XmlObject& command);
    std::string RunDiagnosis(XmlObject& command);
    void DeviceAction(XmlObject& command);
    static void QueryAll(XmlObject& out, DeviceSet& set);

private:
    TestComponent& component;
};
