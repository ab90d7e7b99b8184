/*
 * Owns the devices as raw pointers in a DeviceSet: copying clones them, move assignment swaps the
 * sets, and PurgeDevices deletes them. Look-up by name goes through the set itself, while
 * cancelling walks the devices and flags their tests under a shared hold of devicesInUse.
 */
#include "component/TestComponent.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

#include "common/Persist.h"
#include "component/SearchDevice.h"
#include "framework/Test.h"

std::string TestComponent::diagsWriteDirectory;

TestComponent::TestComponent() = default;

TestComponent::TestComponent(const TestComponent& other)
    : Persistent(other), inCatalog(other.inCatalog.load()), componentName(other.componentName),
      eventCallback(other.eventCallback.load()) {
    // The destructor does not run for an object whose constructor throws, so the copies made so
    // far are deleted here.
    try {
        for (const Device* device : other.devices) {
            if (device == nullptr) continue;
            std::unique_ptr<Device> copy(static_cast<Device*>(device->CreateCopy()));
            // insert refuses a device that compares equal to one already in the set; copy then
            // still owns the duplicate and deletes it.
            if (devices.insert(copy.get()).second) copy.release();
        }
    } catch (...) {
        // A copy that fails midway leaves none of the copies behind.
        PurgeDevices();
        throw;
    }
}

TestComponent& TestComponent::operator=(TestComponent&& other) {
    inCatalog.store(other.inCatalog.load());
    devices.swap(other.devices);  // other destroys the old devices
    componentName = std::move(other.componentName);
    eventCallback.store(other.eventCallback.load());
    return *this;
}

TestComponent::~TestComponent() {
    PurgeDevices();
    eventCallback.store(nullptr);
}

void TestComponent::ReadAndWrite(ptstream& s, direction d, unsigned) {
    TransferPointers(s, d, devices);
    Transfer(s, d, componentName);
}

void TestComponent::Initialize() {}
void TestComponent::Uninitialize() {}
void TestComponent::DiagRunBegin(const XmlObject&) {}
void TestComponent::DiagRunEnd(const XmlObject&) {}

void TestComponent::CancelRunningTests() {
    // Identification replacing the devices runs alone: then no test runs.
    const std::shared_lock<DeviceGuard> using_(devicesInUse, std::try_to_lock);
    // The lock is only tried, so a cancel never waits for an identification to finish.
    if (!using_.owns_lock()) return;
    for (Device* device : devices) {
        if (device == nullptr) continue;
        for (Test* test : device->tests)
            if (test != nullptr) test->cancelRequested.store(true, std::memory_order_release);
    }
}

Device* TestComponent::FindDevice(const std::string& name) {
    SearchDevice probe(name);
    // The set is searched by Device pointer, so a temporary device carrying just the name serves
    // as key.
    const auto found = devices.find(&probe);
    return found == devices.end() ? nullptr : *found;
}

void TestComponent::PurgeDevices() {
    for (Device* device : devices) delete device;
    devices.clear();
}
