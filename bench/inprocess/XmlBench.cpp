// XmlObject parsing a text and serialising it again, against pugixml (which XmlObject parses
// with) doing the same: loading the text and saving it unformatted. Texts: the identification
// reply for a fixture keyboard, a catalog of about 1 MB (the catalog's device repeated), and
// elements with 10,000 and 40,000 attributes (reading stays linear: four times the attributes,
// four times the time).

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

#include "ComparisonReporter.h"
#include "Registration.h"
#include "common/XmlObject.h"
#include "component/kbTestComponent.h"
#include "keyboard/KeyboardDiscovery.h"

namespace {

std::string IdentificationReply() {
    DiscoveryPaths paths;
    paths.inputDevices = KESTRIN_TEST_FIXTURES "/discovery/desktop-usb-keyboard.devices";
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
    large.children.assign((1u << 20) / device.GetXmlString().size() + 1, device);
    return large.GetXmlString();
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

void XmlObjectRoundTrip(benchmark::State& state, const std::string& text) {
    for (auto _ : state) benchmark::DoNotOptimize(XmlObject(text).GetXmlString());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void PugixmlRoundTrip(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        pugi::xml_document document;
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
        StringWriter writer;
        document.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RegisterText(const std::string& name, const std::string& text) {
    const std::string figure = "xml/XmlObject/" + name;
    const std::string baseline = "xml/pugixml/" + name;
    benchmark::RegisterBenchmark(figure.c_str(), XmlObjectRoundTrip, text)->UseRealTime();
    benchmark::RegisterBenchmark(baseline.c_str(), PugixmlRoundTrip, text)->UseRealTime();
    ComparisonReporter::Compare({figure, baseline, 1.5, ""});
}

const Registration registration{[] {
    RegisterText("id_reply", IdentificationReply());
    RegisterText("1MB", MegabyteCatalog());
    RegisterText("10k_attributes", ManyAttributes(10000));
    RegisterText("40k_attributes", ManyAttributes(40000));
}};

}  // namespace
