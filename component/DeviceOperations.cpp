#include "component/TestComponent.h"

#include "common/ErrorMessages.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/Device.h"
#include "framework/Test.h"

namespace {

// The component's device of that name; naming one it does not hold is the front end's error.
Device& HeldDevice(TestComponent& component, const std::string& name) {
    Device* device = component.FindDevice(name);
    if (device != nullptr) return *device;
    QuilError error(errormessage::deviceNotFound, name, "");
    error.CrossReference("frontEnd", "frontEnd");
    throw error;
}

}  // namespace

std::string TestComponent::RunTest(XmlObject& command) {
    const std::string device = command.GetAttributeValue(xmldef::device, "");
    try {
        return HeldDevice(*this, device).RunTest(command);
    } catch (const QuilError& e) {
        XmlObject reply;
        reply.name = xmldef::testResult;
        reply.SetAttribute(xmldef::device, device);
        reply.SetAttribute(xmldef::test, command.GetAttributeValue(xmldef::test, ""));
        reply.SetAttribute(xmldef::component, command.GetAttributeValue(xmldef::component, ""));
        reply.SetAttribute(xmldef::currentState, xmldef::failed);
        reply.AddObject(e.GetXmlElement());
        return reply.GetXmlString();
    }
}

std::string TestComponent::RunDiagnosis(XmlObject& command) {
    const std::string device = command.GetAttributeValue(xmldef::device, "");
    try {
        return HeldDevice(*this, device).RunDiagnosis(command);
    } catch (const QuilError& e) {
        XmlObject reply;
        reply.name = xmldef::diagOutput;
        reply.SetAttribute(xmldef::type, "diagnosisResult");
        reply.SetAttribute(xmldef::component, command.GetAttributeValue(xmldef::component, ""));
        reply.SetAttribute(xmldef::device, device);
        reply.SetAttribute(xmldef::currentState, xmldef::failed);
        reply.AddObject(e.GetXmlElement());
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
        reply.AddObject(QuilError(errormessage::deviceNotFound, device, "").GetXmlElement());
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
    if (Device* target = FindDevice(command.GetAttributeValue(xmldef::device, "")))
        target->DeviceAction(command);
}

void TestComponent::QueryAll(XmlObject& out, DeviceSet& set) {
    for (Device* device : set) out.AddObject(device->IdElement(false));
}
