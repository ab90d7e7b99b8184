// XmlObject parsing a text and serialising it again, against pugixml (which XmlObject parses
// with) loading the text and saving it unformatted, and tinyxml2 doing the same as a second
// peer. Texts: the identification reply for a fixture keyboard, a catalog of about 1 MB (the
// catalog's device repeated), an event log of about 1 MB that is mostly text, and elements with
// 10,000 and 40,000 attributes (reading stays linear: four times the attributes, four times
// the time). And the building of a reply: the keyboard's device element of identification and
// of the catalog made through XmlObject and written, against pugixml making and writing the
// same elements anew from a parsed model.

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Keep.h"
#include "Registration.h"
#include "common/XmlObject.h"
#include "component/kbTestComponent.h"
#include "framework/Device.h"
#include "keyboard/KeyboardDiscovery.h"

namespace {

constexpr std::size_t megabyte = 1u << 20;

std::string IdentificationReply() {
    DiscoveryPaths paths;
    paths.inputDevices = KESTRIN_TEST_FIXTURES "/machines/desktop-usb-keyboard/devices";
    paths.modelDescription = "/nonexistent/kbmodel_desc.txt";
    SetDiscoveryPaths(paths);
    kbTestComponent component;
    std::string reply = component.ID();
    ResetDiscoveryPaths();
    return reply;
}

std::string MegabyteCatalog() {
    kbTestComponent component;
    const XmlObject catalog(component.Catalog());
    const XmlObject& device = catalog.children.at(0);
    XmlObject large = catalog;
    large.children.assign(megabyte / device.GetXmlString().size() + 1, device);
    return large.GetXmlString();
}

// Entries as a test's output collects them: lines of text with the odd character to escape.
std::string MegabyteLog() {
    XmlObject log;
    log.name = "log";
    for (int i = 0; log.children.size() * 200 < megabyte; ++i) {
        XmlObject entry;
        entry.name = "entry";
        entry.SetAttribute("n", std::to_string(i));
        entry.text = "Try " + std::to_string(i) + ": the key press dialog saw scan code 0x1c for <Enter> & "
                     "the LEDs answered as expected; the person confirmed \"Yes\" after 3 s. "
                     "Keyboard - Full LED Test;\n";
        log.children.push_back(entry);
    }
    return log.GetXmlString();
}

std::string ManyAttributes(int count) {
    std::string text = "<command";
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return text + "/>";
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// tinyxml2 checks each attribute against those before it, so it is left out of the large elements.
void Register(const std::string& name, const std::string& text, double target, bool withTinyxml2) {
    const auto xmlObject = [text] { Keep(XmlObject(text).GetXmlString()); };
    const auto pugixml = [text] {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        StringWriter writer;
        document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        Keep(writer.text);
    };
    const auto tinyxml2 = [text] {
        tinyxml2::XMLDocument document;
        document.Parse(text.data(), text.size());
        tinyxml2::XMLPrinter printer(nullptr, true);
        document.Print(&printer);
        Keep(std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1)));
    };
    std::vector<Measured> against{{"pugixml load + save", pugixml, {}, ""}};
    if (withTinyxml2) against.push_back({"tinyxml2 parse + print", tinyxml2, {}, ""});
    Registration::Compare({"XmlObject parse + serialise: " + name, {"XmlObject", xmlObject, {}, ""}, against, target, "", 0});
}

// Every element, attribute and text of model made anew under to.
void Build(const pugi::xml_node& from, pugi::xml_node to) {
    for (const pugi::xml_attribute& attribute : from.attributes())
        to.append_attribute(attribute.name()).set_value(attribute.value());
    for (const pugi::xml_node& child : from.children()) {
        if (child.type() == pugi::node_element)
            Build(child, to.append_child(child.name()));
        else if (child.type() == pugi::node_pcdata)
            to.append_child(pugi::node_pcdata).set_value(child.value());
    }
}

std::string BuiltByPugixml(const pugi::xml_document& model) {
    pugi::xml_document document;
    const pugi::xml_node root = model.document_element();
    Build(root, document.append_child(root.name()));
    StringWriter writer;
    document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.text);
}

void RegisterBuilding() {
    DiscoveryPaths paths;
    paths.inputDevices = KESTRIN_TEST_FIXTURES "/machines/desktop-usb-keyboard/devices";
    paths.modelDescription = "/nonexistent/kbmodel_desc.txt";
    SetDiscoveryPaths(paths);
    const auto component = std::make_shared<kbTestComponent>();
    Keep(component->ID());
    ResetDiscoveryPaths();
    if (component->devices.empty()) throw std::runtime_error("identification found no keyboard");
    Device* keyboard = *component->devices.begin();
    auto models = std::make_shared<std::vector<pugi::xml_document>>(2);
    for (const bool catalogOnly : {false, true}) {
        const std::string written = keyboard->IdElement(catalogOnly).GetXmlString();
        if (!(*models)[catalogOnly ? 1 : 0].load_string(written.c_str())) throw std::runtime_error("not XML: " + written);
    }
    Registration::Compare({"building a reply: the keyboard's device elements of identification and catalog",
                           {"XmlObject, written", [component, keyboard] {
                                Keep(keyboard->IdElement(false).GetXmlString());
                                Keep(keyboard->IdElement(true).GetXmlString());
                            }, {}, ""},
                           {{"pugixml building and writing them", [models] {
                                 Keep(BuiltByPugixml((*models)[0]));
                                 Keep(BuiltByPugixml((*models)[1]));
                             }, {}, ""}},
                           1.5, "", 0});
}

const Registration registration{[] {
    Register("identification reply", IdentificationReply(), 2, true);
    Register("1 MB document", MegabyteCatalog(), 2, true);
    Register("1 MB text-heavy log", MegabyteLog(), 2, true);
    Register("10,000 attributes", ManyAttributes(10000), 0, false);
    Register("40,000 attributes", ManyAttributes(40000), 0, false);
    RegisterBuilding();
}};

}  // namespace
