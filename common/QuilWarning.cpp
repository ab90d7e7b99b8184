#include "common/QuilWarning.h"

#include <cstdint>
#include <cstdio>

#include "common/Translator.h"
#include "common/XmlObject.h"
#include "common/xmldef.h"

QuilWarning::QuilWarning(const std::string& message, const std::string& subject)
    : message(message), subject(subject) {}

const char* QuilWarning::GetTagName() const { return xmldef::warning; }

std::string QuilWarning::ErrorCode(const std::string& message) {
    std::uint32_t hash = 2166136261u;
    // Read as unsigned: a sign-extended byte above 127 would flip the upper hash bits and change
    // the code.
    for (unsigned char c : message) {
        hash ^= c;
        hash *= 16777619u;
    }
    // Q, eight digits and the NUL need 10 bytes. An empty message gives Q811C9DC5, the starting
    // value.
    char code[16];
    std::snprintf(code, sizeof code, "Q%08X", static_cast<unsigned>(hash));
    return code;
}

XmlObject QuilWarning::GetXmlElement() const {
    XmlObject element;
    element.name = GetTagName();
    element.ReserveAttributes(3);
    element.SetAttribute(xmldef::errorCode, ErrorCode(message));
    element.SetAttribute(xmldef::key, message);
    element.SetAttribute(xmldef::subject, subject);
    element.text = Translate(message);
    element.children.reserve(crossReferences.size());
    for (const auto& [className, name] : crossReferences) {
        XmlObject reference;
        reference.name = xmldef::crossReference;
        reference.ReserveAttributes(2);
        reference.SetAttribute(xmldef::class_x, className);
        reference.SetAttribute(xmldef::name, name);
        element.AddObject(std::move(reference));
    }
    return element;
}

std::string QuilWarning::GetXml() const { return GetXmlElement().GetXmlString(); }
