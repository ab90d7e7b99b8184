#pragma once
#include <string>

#include "common/XmlObject.h"

class TestComponent;
class DeviceGuard;

// Reads a host command, hands it to the component's operation its tag names (ignoring case),
// holding the devices as that command needs them, and turns a failure into the error reply.
class CommandDispatcher {
public:
    CommandDispatcher(TestComponent& component, DeviceGuard& devicesInUse)
        : component(component), devicesInUse(devicesInUse) {}

    std::string Execute(const std::string& commandXml);

private:
    std::string Dispatch(XmlObject& command, const std::string& library);

    TestComponent& component;
    DeviceGuard& devicesInUse;
};
