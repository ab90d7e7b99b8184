#include "framework/Diagnosis.h"

#include "common/DescribeCurrentException.h"
#include "common/ErrorMessages.h"
#include "common/Persist.h"
#include "common/QuilError.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ComponentLink.h"
#include "framework/Device.h"

Diagnosis::Diagnosis() = default;

Diagnosis::Diagnosis(const std::string& name, Device* device) : name(name), device(device) {}

// The device is transferred as a pointer, between the name and the display texts; this order is
// the stored format.
void Diagnosis::ReadAndWrite(ptstream& s, direction d, unsigned) {
    Transfer(s, d, name);
    TransferPointer(s, d, device);
    Transfer(s, d, caption, description);
}

XmlObject Diagnosis::Run(XmlObject& request) {
    const std::int64_t start = TickTimer::GetCurrentTimeInTicks();
    XmlObject result;
    result.name = "diagnosisResult";
    result.SetAttribute(xmldef::component,
                        ComponentLink::Present() ? ComponentLink::Name() : request.GetAttributeValue(xmldef::component, ""));
    result.SetAttribute(xmldef::device, device ? device->name : request.GetAttributeValue(xmldef::device, ""));
    result.SetAttribute(xmldef::diagnosis, name);

    // The subject of an unexpected error names the device, the diagnosis and what was thrown.
    const auto internalError = [&](const std::string* what) {
        std::string subject = device ? device->name + ", " : std::string();
        subject += name;
        if (what) subject += ", " + *what;
        QuilError error(errormessage::internalError, subject, "");
        error.CrossReference("frontEnd", "frontEnd");
        return error;
    };
    const auto fail = [&](const QuilError& error) {
        result.AddObject(error.GetXmlElement());
        result.SetAttribute(xmldef::currentState, xmldef::failed);
    };
    try {
        if (device == nullptr) throw QuilError(errormessage::deviceNotFound, "", "");
        Diagnose(request, result);
    } catch (...) {
        const ExceptionDescription caught = DescribeCurrentException();
        using Kind = ExceptionDescription::Kind;
        if (caught.error != nullptr) {
            QuilError error(*caught.error);
            if (device)
                error.CrossReference(device->GetClassName(), name);
            else
                error.CrossReference("frontEnd", "frontEnd");
            fail(error);
        } else if (caught.kind == Kind::standard || caught.kind == Kind::text) {
            const std::string what(caught.text);
            fail(internalError(&what));
        } else {
            fail(internalError(nullptr));
        }
    }
    result.SetAttribute(xmldef::testTime, GetElapsedTimeString(TickTimer::SecondsSince(start)));
    return result;
}

void Diagnosis::AddAction(XmlObject& result, const std::string& action, const std::string& actionCaption,
                          Device* target, Device* subDevice) {
    // A null target means the diagnosis's own device, here and in AddInfo and AddError; one of the
    // two must be set, as the name is read from it.
    Device* examined = target ? target : device;
    XmlObject element;
    element.name = xmldef::deviceAction;
    element.SetAttribute(xmldef::caption, actionCaption);
    element.SetAttribute(xmldef::component, ComponentLink::Name());
    element.SetAttribute(xmldef::device, examined->name);
    if (subDevice) element.SetAttribute(xmldef::subDevice, subDevice->name);
    XmlObject what;
    // The action becomes the name of an empty child element, not an attribute, so it must be a
    // valid XML element name.
    what.name = action;
    element.AddObject(what);
    result.AddObject(element);
}

void Diagnosis::AddInfo(XmlObject& result, const std::string& infoCaption, Device* target) {
    Device* examined = target ? target : device;
    XmlObject element;
    element.name = xmldef::info;
    element.SetAttribute(xmldef::component, ComponentLink::Name());
    element.SetAttribute(xmldef::device, examined->name);
    element.SetAttribute(xmldef::caption, infoCaption);
    result.AddObject(element);
}

void Diagnosis::AddWarning(XmlObject& result, const std::string& msg, const std::string& subject) {
    result.AddObject(QuilWarning(Translate(msg), Translate(subject)).GetXmlElement());
}

void Diagnosis::AddError(XmlObject& result, const std::string& msg, const std::string& subject, Device* target) {
    Device* examined = target ? target : device;
    errorReported = true;
    QuilError error(msg, Translate(subject), "");
    error.CrossReference(examined->GetClassName(), name);
    result.AddObject(error.GetXmlElement());
}

void Diagnosis::AddFormattedTextFile(XmlObject& result, const std::string& filename) {
    XmlObject element;
    element.name = xmldef::formattedTextFile;
    element.SetAttribute(xmldef::filename, filename);
    result.AddObject(element);
}
