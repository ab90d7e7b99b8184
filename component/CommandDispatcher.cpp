#include "component/TestComponent.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>

#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "component/DeviceGuard.h"
#include "component/FailureLog.h"
#include "component/Version.h"

namespace {

constexpr int wholeTag = 2147483637;

// Clears the catalog flag however the catalog command ends.
struct CatalogScope {
    explicit CatalogScope(std::atomic<bool>& flag) : flag(flag) { flag = true; }
    ~CatalogScope() { flag = false; }
    std::atomic<bool>& flag;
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

}  // namespace

std::string TestComponent::ExecuteXMLCommand(const std::string& commandXml) {
    XmlObject command(commandXml);
    const std::string library = command.GetAttributeValue(xmldef::component, "");
    try {
        return Dispatch(command, library);
    } catch (const QuilError& e) {
        const XmlObject error = e.GetXmlElement();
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
