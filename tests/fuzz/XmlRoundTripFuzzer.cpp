// Any bytes as XML text for XmlObject: what it parses it writes as XML 1.0 that a strict parser
// accepts, and so that the text parses back and writes the same text again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/QuilError.h"
#include "common/XmlObject.h"
#include "fuzz/FuzzHost.h"
#include "support/StrictXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string written;
    try {
        written = XmlObject(text).GetXmlString();
    } catch (const QuilError&) {
        return 0;  // not XML
    }
    const std::string strict = StrictXml::Check(written);
    if (!strict.empty()) FuzzHost::Broken("what XmlObject writes is well-formed XML", strict + " in " + written);
    std::string rewritten;
    try {
        rewritten = XmlObject(written).GetXmlString();
    } catch (const QuilError& e) {
        FuzzHost::Broken("what XmlObject writes parses back", e.GetSubject() + " in " + written);
    }
    if (rewritten != written) FuzzHost::Broken("XmlObject writes a parsed text again unchanged", written + "\n" + rewritten);
    return 0;
}
