/*
 * Builds each command as a small pugixml document and serialises it, which leaves the escaping of
 * attribute values to the library. Commands with a known form go through Element, which keeps the
 * attributes in the order given; raw ones are parsed, completed and written again. TargetOf goes
 * the other way and reads the tag, device and test out of a command.
 */
#include "host/CommandBuilder.h"

#include <strings.h>

#include <pugixml.hpp>
#include <sstream>
#include <utility>
#include <vector>

namespace host {

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

std::string Serialise(const pugi::xml_document& document) {
    std::ostringstream xml;
    document.save(xml, "", pugi::format_raw | pugi::format_no_declaration);
    return xml.str();
}

std::string Element(const char* name, const Attributes& attributes) {
    pugi::xml_document document;
    pugi::xml_node element = document.append_child(name);
    for (const auto& [attribute, value] : attributes) element.append_attribute(attribute.c_str()) = value.c_str();
    return Serialise(document);
}

}  // namespace

std::string CommandBuilder::Init(const std::string& stateFile, bool debug) const {
    Attributes attributes{{"component", component}};
    if (!stateFile.empty()) attributes.emplace_back("persistentFilename", stateFile);
    if (debug) attributes.emplace_back("debugEnabled", "1");
    return Element("init", attributes);
}

std::optional<std::string> CommandBuilder::Uninit(const std::string& stateFile) const {
    if (stateFile.empty()) return std::nullopt;
    return Element("uninit", {{"persistentFilename", stateFile}});
}

std::string CommandBuilder::Command(const HostOptions::Request& request, std::optional<unsigned> retries) const {
    using Kind = HostOptions::Request::Kind;
    switch (request.kind) {
        case Kind::Identify: return Element("id", {{"component", component}});
        case Kind::Catalog: return Element("catalog", {{"component", component}});
        case Kind::Version: return Element("getDiagVersion", {{"component", component}});
        case Kind::RunTest: {
            Attributes attributes{{"component", component}, {"device", request.device}, {"test", request.test}};
            // An unset count leaves the attribute out, while a count of 0 is sent as retries="0".
            if (retries) attributes.emplace_back("retries", std::to_string(*retries));
            return Element("runTest", attributes);
        }
        case Kind::Raw: break;
    }
    return Raw(request.xml);
}

std::string CommandBuilder::Cancel(const std::string& device, const std::string& test) const {
    return Element("cancelTest", {{"component", component}, {"device", device}, {"test", test}});
}

bool CommandBuilder::Target::RunsTest() const {
    // The length is compared too, since strncasecmp looks at seven letters only and would accept a
    // longer tag such as runTests.
    return tag.size() == 7 && strncasecmp(tag.c_str(), "runTest", 7) == 0;
}

CommandBuilder::Target CommandBuilder::TargetOf(const std::string& command) {
    pugi::xml_document document;
    // Text that does not parse becomes the tag itself, with no device or test.
    if (!document.load_string(command.c_str())) return {command, "", ""};
    const pugi::xml_node element = document.document_element();
    // pugixml gives an empty string for an attribute that is absent, so no check is needed.
    return {element.name(), element.attribute("device").value(), element.attribute("test").value()};
}

std::string CommandBuilder::Raw(const std::string& xml) const {
    pugi::xml_document document;
    if (!document.load_string(xml.c_str())) return xml;
    pugi::xml_node command = document.document_element();
    // An attribute that is present is kept, even with an empty value.
    if (!command.attribute("component")) command.prepend_attribute("component") = component.c_str();
    // The default parse drops comments and an XML declaration, so neither is part of what is sent.
    return Serialise(document);
}

}  // namespace host
