#include "component/TestComponent.h"

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "common/ErrorMessages.h"
#include "common/Persist.h"
#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "component/FailureLog.h"
#include "component/FileExists.h"
#include "component/SearchDevice.h"
#include "component/Version.h"
#include "framework/Test.h"

std::string TestComponent::diagsWriteDirectory;

namespace {

std::mutex diagsWriteDirectoryMutex;

constexpr int wholeTag = 2147483637;

// Clears the catalog flag however the catalog command ends.
struct CatalogScope {
    explicit CatalogScope(bool& flag) : flag(flag) { flag = true; }
    ~CatalogScope() { flag = false; }
    bool& flag;
};

// What a command does with the identified devices: a cancel arrives on a second host thread
// while a run goes on, and neither may find a device that identification has just deleted.
enum class DeviceAccess { none, use, replace };

// How long identification waits for the commands using the devices to end before it answers
// with an error (a host that identifies from inside a prompt would otherwise wait for ever).
constexpr auto replaceWait = std::chrono::seconds(5);

struct Command {
    const char* name;
    DeviceAccess access;
    std::string (*run)(TestComponent& component, XmlObject& command, const std::string& library);
};

std::string NotifyDiagRun(TestComponent& component, const XmlObject& command, bool begin) {
    if (const XmlObject* diagRun = command.FindFirstMatch("diagRun", "")) {
        if (begin)
            component.DiagRunBegin(*diagRun);
        else
            component.DiagRunEnd(*diagRun);
    }
    return "";
}

// Tested in this order; the first name equal to the command tag (ignoring case) wins.
const Command commands[] = {
    {xmldef::catalog, DeviceAccess::none,
     [](TestComponent& c, XmlObject&, const std::string&) {
         CatalogScope scope(c.inCatalog);
         c.WriteEventLog(Translate("Building Catalog"), "");
         return c.Catalog();
     }},
    {xmldef::id, DeviceAccess::replace,
     [](TestComponent& c, XmlObject&, const std::string&) {
         c.WriteEventLog(Translate("Device Discovery Started"), "");
         return c.ID();
     }},
    {xmldef::runTest, DeviceAccess::use,
     [](TestComponent& c, XmlObject& command, const std::string& library) {
         std::string reply = c.RunTest(command);
         if (reply.find(xmldef::failed) != std::string::npos) CreateTestComponentFailureLogFile(library);
         return reply;
     }},
    {xmldef::cancelTest, DeviceAccess::use, [](TestComponent& c, XmlObject& command, const std::string&) { return c.CancelTest(command); }},
    {"runDiagnosis", DeviceAccess::use, [](TestComponent& c, XmlObject& command, const std::string&) { return c.RunDiagnosis(command); }},
    {"deviceAction", DeviceAccess::use,
     [](TestComponent& c, XmlObject& command, const std::string&) {
         c.DeviceAction(command);
         return std::string();
     }},
    {"getDiagVersion", DeviceAccess::none, [](TestComponent&, XmlObject&, const std::string&) { return std::string(diagVersionElement); }},
    {"diagRunBegin", DeviceAccess::none, [](TestComponent& c, XmlObject& command, const std::string&) { return NotifyDiagRun(c, command, true); }},
    {"diagRunEnd", DeviceAccess::none, [](TestComponent& c, XmlObject& command, const std::string&) { return NotifyDiagRun(c, command, false); }},
};

QuilError DeviceNotFound(const std::string& device) {
    QuilError error(errormessage::deviceNotFound, device, "");
    error.CrossReference("frontEnd", "frontEnd");
    return error;
}

}  // namespace

TestComponent::TestComponent() = default;

TestComponent::TestComponent(const TestComponent& other)
    : Persistent(other), inCatalog(other.inCatalog), componentName(other.componentName),
      eventCallback(other.eventCallback.load()) {
    try {
        for (const Device* device : other.devices) {
            if (device == nullptr) continue;
            std::unique_ptr<Device> copy(static_cast<Device*>(device->CreateCopy()));
            if (devices.insert(copy.get()).second) copy.release();
        }
    } catch (...) {
        // A copy that fails midway leaves none of the copies behind.
        PurgeDevices();
        throw;
    }
}

TestComponent& TestComponent::operator=(TestComponent&& other) {
    inCatalog = other.inCatalog;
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

std::string TestComponent::ExecuteXMLCommand(const std::string& commandXml) {
    XmlObject command(commandXml);
    const std::string library = command.GetAttributeValue(xmldef::component, "");
    try {
        return Dispatch(command, library);
    } catch (const QuilError& e) {
        const XmlObject error(e.GetXml());
        const std::string description = error.GetAttributeValue(xmldef::errorCode, "") + " - " +
                                        error.GetAttributeValue(xmldef::key, "") + ";" + error.text;
        WriteEventLog(Translate("Error"), description);
        CreateTestComponentFailureLogFile(library);
        return error.GetXmlString();
    }
}

std::string TestComponent::Dispatch(XmlObject& command, const std::string& library) {
    for (const Command& entry : commands) {
        if (compare_nocase(command.name, entry.name, wholeTag) != 0) continue;
        std::shared_lock<DeviceGuard> using_(devicesInUse, std::defer_lock);
        std::unique_lock<DeviceGuard> replacing(devicesInUse, std::defer_lock);
        if (entry.access == DeviceAccess::use) using_.lock();
        if (entry.access == DeviceAccess::replace && !replacing.try_lock_for(replaceWait))
            throw QuilError("Devices are in use by a running test", command.name, "");
        return entry.run(*this, command, library);
    }
    throw QuilError("Invalid Command", command.name, "");
}

std::string TestComponent::RunTest(XmlObject& command) {
    const std::string device = command.GetAttributeValue(xmldef::device, "");
    try {
        Device* target = FindDevice(device);
        if (target == nullptr) throw DeviceNotFound(device);
        return target->RunTest(command);
    } catch (const QuilError& e) {
        XmlObject reply;
        reply.name = xmldef::testResult;
        reply.SetAttribute(xmldef::device, device);
        reply.SetAttribute(xmldef::test, command.GetAttributeValue(xmldef::test, ""));
        reply.SetAttribute(xmldef::component, command.GetAttributeValue(xmldef::component, ""));
        reply.SetAttribute(xmldef::currentState, xmldef::failed);
        reply.AddObject(XmlObject(e.GetXml()));
        return reply.GetXmlString();
    }
}

std::string TestComponent::RunDiagnosis(XmlObject& command) {
    const std::string device = command.GetAttributeValue(xmldef::device, "");
    try {
        Device* target = FindDevice(device);
        if (target == nullptr) throw DeviceNotFound(device);
        return target->RunDiagnosis(command);
    } catch (const QuilError& e) {
        XmlObject reply;
        reply.name = xmldef::diagOutput;
        reply.SetAttribute(xmldef::type, "diagnosisResult");
        reply.SetAttribute(xmldef::component, command.GetAttributeValue(xmldef::component, ""));
        reply.SetAttribute(xmldef::device, device);
        reply.SetAttribute(xmldef::currentState, xmldef::failed);
        reply.AddObject(XmlObject(e.GetXml()));
        return reply.GetXmlString();
    }
}

std::string TestComponent::CancelTest(const XmlObject& command) {
    XmlObject reply;
    reply.name = xmldef::diagOutput;
    const std::string device = command.GetAttributeValue(xmldef::device, "");
    const std::string test = command.GetAttributeValue(xmldef::test, "");
    Device* target = FindDevice(device);
    if (target == nullptr) {
        reply.name = xmldef::testResult;
        reply.SetAttribute(xmldef::device, device);
        reply.SetAttribute(xmldef::test, test);
        reply.SetAttribute(xmldef::component, command.GetAttributeValue(xmldef::component, ""));
        reply.AddObject(XmlObject(QuilError(errormessage::deviceNotFound, device, "").GetXml()));
        return reply.GetXmlString();
    }
    target->CancelTest(command);
    if (const Test* found = target->FindTest(test)) {
        reply.SetAttribute(xmldef::loop, std::to_string(found->loop));
        reply.SetAttribute(xmldef::recordNum, std::to_string(found->recordNum));
    }
    reply.SetAttribute(xmldef::type, xmldef::cancelTest);
    reply.SetAttribute(xmldef::status, Translate("Success"));
    return reply.GetXmlString();
}

void TestComponent::DeviceAction(XmlObject& command) {
    if (Device* target = FindDevice(command.GetAttributeValue(xmldef::device, ""))) target->DeviceAction(command);
}

void TestComponent::QueryAll(XmlObject& out, DeviceSet& set) {
    for (Device* device : set) out.AddObject(device->IdElement(false));
}

void TestComponent::CancelRunningTests() {
    // Identification replacing the devices runs alone: then no test runs.
    const std::shared_lock<DeviceGuard> using_(devicesInUse, std::try_to_lock);
    if (!using_.owns_lock()) return;
    for (Device* device : devices) {
        if (device == nullptr) continue;
        for (Test* test : device->tests)
            if (test != nullptr) test->cancelRequested.store(true, std::memory_order_release);
    }
}

Device* TestComponent::FindDevice(const std::string& name) {
    SearchDevice probe(name);
    const auto found = devices.find(&probe);
    return found == devices.end() ? nullptr : *found;
}

void TestComponent::PurgeDevices() {
    for (Device* device : devices) delete device;
    devices.clear();
}

std::string TestComponent::SendEventNotification(const std::string& xml) {
    const KestrinEventCallback callback = eventCallback.load();
    if (callback == nullptr) throw QuilError("Event callback not registered!", "", "");
    const std::unique_ptr<char[]> reply(callback(xml.c_str()));
    return reply ? std::string(reply.get()) : std::string();
}

void TestComponent::WriteEventLog(const std::string& caption, const std::string& description) {
    XmlObject entry;
    entry.name = "diagEvent";
    entry.SetAttribute(xmldef::component, componentName);
    entry.SetAttribute(xmldef::caption, caption);
    entry.SetAttribute(xmldef::description, description);
    SendEventNotification(entry.GetXmlString());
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

std::string TestComponent::GetDiagsWriteDirectory() {
    std::lock_guard<std::mutex> lock(diagsWriteDirectoryMutex);
    if (!diagsWriteDirectory.empty()) return diagsWriteDirectory;
    const char* setting = std::getenv("KELVODIAGSWRITEDIR");
    std::string directory = setting ? setting : "";
    if (!directory.empty() && directory.back() == '/') directory.pop_back();
    if (!directory.empty() && !FileExists(directory)) directory.clear();
    diagsWriteDirectory = directory.empty() ? "." : directory;
    return diagsWriteDirectory;
}
