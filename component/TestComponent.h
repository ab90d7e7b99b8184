#pragma once
#include <atomic>
#include <string>

#include <kestrin/kestrin.h>

#include "common/Persistent.h"
#include "common/XmlObject.h"
#include "component/DeviceGuard.h"
#include "framework/ComponentLink.h"
#include "framework/Device.h"
#include "framework/DeviceSet.h"

/// The component object: owns the identified devices, holds the host's callback and the
/// component's name, and answers the host's commands. Its members are defined by concern: the
/// copy and the state file in TestComponent.cpp, the command table in CommandDispatcher.cpp, the
/// replies of the device operations in DeviceOperations.cpp, the events in ComponentEvents.cpp
/// and the write directory in DiagsWriteDirectory.cpp.
class TestComponent : public Persistent, public ComponentLink::Component {
public:
    TestComponent();
    TestComponent(const TestComponent& other);
    TestComponent& operator=(const TestComponent&) = delete;
    /// Takes other's devices, name and callback over (other: a copy made for this component);
    /// the old devices go.
    TestComponent& operator=(TestComponent&& other);
    ~TestComponent() override;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;

    virtual void Initialize();
    virtual void Uninitialize();
    virtual std::string ExecuteXMLCommand(const std::string& commandXml);
    virtual std::string RunTest(XmlObject& command);
    virtual std::string CancelTest(const XmlObject& command);
    virtual std::string RunDiagnosis(XmlObject& command);
    virtual void DeviceAction(XmlObject& command);
    virtual void DiagRunBegin(const XmlObject& diagRun);
    virtual void DiagRunEnd(const XmlObject& diagRun);
    virtual std::string Catalog() = 0;
    virtual std::string ID() = 0;
    virtual void QueryAll(XmlObject& out, DeviceSet& set);

    /// Asks every test of the component to stop, as a cancel command does for one test; a test
    /// waiting in a prompt stops once the host answers.
    void CancelRunningTests();
    Device* FindDevice(const std::string& name);
    void PurgeDevices();

    /// Events to the host.
    std::string SendEventNotification(const std::string& xml) override;
    void WriteEventLog(const std::string& caption, const std::string& description) override;
    /// The log entry WriteEventLog sends.
    std::string EventLogXml(const std::string& caption, const std::string& description) const;
    static XmlObject CreateUpdateEvent(Device* device, const std::string& name, const std::string& state);
    void PollForResource(Device* device, bool (*ready)(), std::string name, int timeoutSeconds);
    /// Where the diagnostics write their files: the folder KELVODIAGSWRITEDIR names when it
    /// exists (without a trailing slash), else the working directory. Settled once, in
    /// diagsWriteDirectory, which a test may clear to have it settled again.
    static std::string GetDiagsWriteDirectory();

    std::string ComponentName() const override { return componentName; }
    bool InCatalog() const override { return inCatalog.load(); }
    const Device* DeviceNamed(const std::string& name) override { return FindDevice(name); }

    void SetEventCallback(KestrinEventCallback callback) { eventCallback.store(callback); }
    KestrinEventCallback GetEventCallback() const { return eventCallback.load(); }

    /// Set while the catalog is built; read by identification on another host thread.
    std::atomic<bool> inCatalog{false};
    DeviceSet devices;
    std::string componentName;

    static std::string diagsWriteDirectory;

private:
    /// The command's operation, its tag named (ignoring case), with the devices held as it needs.
    std::string Dispatch(XmlObject& command, const std::string& library);

    /// Read by prompt threads while the command thread runs.
    std::atomic<KestrinEventCallback> eventCallback{nullptr};
    /// Held shared by the commands that use the devices, exclusively by the one that replaces them.
    DeviceGuard devicesInUse;
};

/// The library's current component object; null while uninitialised. Written only by
/// ComponentOwner; the framework reaches the component through ComponentLink.
extern TestComponent* pTestComponent;
