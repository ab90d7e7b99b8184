/*
 * Forwards the framework's requests through two function pointers that the component layer stores
 * with Connect. The component is looked up again on every call and never cached, because the
 * answer depends on the calling thread.
 */
#include "framework/ComponentLink.h"

#include <stdexcept>

namespace {

// Written once while the library loads, before any thread starts.
constinit ComponentLink::ActiveFunction activeComponent = nullptr;
// constinit sets both pointers before any dynamic initialiser runs. Connect is itself called from
// such an initialiser in another file, so a later initialisation here would wipe out the
// connection.
constinit ComponentLink::ShareFunction shareComponent = nullptr;

void RequireConnection() {
    if (activeComponent == nullptr || shareComponent == nullptr)
        throw std::logic_error("the framework is connected to no component layer (ComponentLink::Connect)");
}

ComponentLink::Component* Active() {
    RequireConnection();
    return activeComponent();
}

}  // namespace

void ComponentLink::Share::Bind() {
    if (held) held->Bind();
}

void ComponentLink::Connect(ActiveFunction active, ShareFunction share) {
    activeComponent = active;
    shareComponent = share;
}

bool ComponentLink::Present() { return Active() != nullptr; }

std::string ComponentLink::SendEvent(const std::string& xml) {
    Component* component = Active();
    return component ? component->SendEventNotification(xml) : std::string();
}

void ComponentLink::WriteEventLog(const std::string& caption, const std::string& description) {
    if (Component* component = Active()) component->WriteEventLog(caption, description);
}

std::string ComponentLink::Name() {
    const Component* component = Active();
    return component ? component->ComponentName() : std::string();
}

bool ComponentLink::InCatalog() {
    const Component* component = Active();
    return component && component->InCatalog();
}

const Device* ComponentLink::DeviceNamed(const std::string& name) {
    Component* component = Active();
    return component ? component->DeviceNamed(name) : nullptr;
}

ComponentLink::Share ComponentLink::ShareWithThread() {
    RequireConnection();
    // The share function returns null where there is no component; the Share is then empty and its
    // Bind does nothing.
    return Share(shareComponent());
}
