#include "component/TestComponent.h"

#include <memory>

#include "common/QuilError.h"
#include "common/TickTimer.h"
#include "common/xmldef.h"
#include "framework/Device.h"

std::string TestComponent::SendEventNotification(const std::string& xml) {
    const KestrinEventCallback callback = GetEventCallback();
    if (callback == nullptr) throw QuilError("Event callback not registered!", "", "");
    const std::unique_ptr<char[]> reply(callback(xml.c_str()));
    return reply ? std::string(reply.get()) : std::string();
}

std::string TestComponent::EventLogXml(const std::string& caption, const std::string& description) const {
    return XmlObject::EmptyElementXml(
        "diagEvent", {{xmldef::component, componentName}, {xmldef::caption, caption}, {xmldef::description, description}});
}

void TestComponent::WriteEventLog(const std::string& caption, const std::string& description) {
    SendEventNotification(EventLogXml(caption, description));
}

XmlObject TestComponent::CreateUpdateEvent(Device* device, const std::string& name, const std::string& state) {
    XmlObject update;
    update.name = xmldef::diagUpdate;
    if (device != nullptr) update.SetAttribute(xmldef::device, device->name);
    update.SetAttribute(xmldef::name, name);
    update.SetAttribute(xmldef::resourceState, state);
    return update;
}

void TestComponent::PollForResource(Device* device, bool (*ready)(), std::string name, int timeoutSeconds) {
    if (ready()) return;
    const int periods = (timeoutSeconds * 1000 + 2999) / 3000;
    for (int period = 0; period < periods && !ready(); ++period) {
        SendEventNotification(CreateUpdateEvent(device, name, "Initializing").GetXmlString());
        SleepMS(3000);
    }
    const char* state = ready() ? "running" : "Initialization timeout";
    SendEventNotification(CreateUpdateEvent(device, name, state).GetXmlString());
}
