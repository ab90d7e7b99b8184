#pragma once
#include <string>

#include "common/XmlObject.h"

class Device;
class TestComponent;

// The component's events to the host, through the callback the host registered: any event,
// an event-log entry, and the updates while a resource gets ready.
class ComponentEvents {
public:
    explicit ComponentEvents(TestComponent& component) : component(component) {}

    // The host's reply to the event; an error when no callback is registered.
    std::string Send(const std::string& xml);
    void WriteEventLog(const std::string& caption, const std::string& description);
    static XmlObject CreateUpdateEvent(Device* device, const std::string& name, const std::string& state);
    void PollForResource(Device* device, bool (*ready)(), const std::string& name, int timeoutSeconds);

private:
    TestComponent& component;
};
