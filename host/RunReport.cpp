/*
 * Gathers the events and replies of a run into cases and renders them as JUnit XML or TAP text.
 * Event lines wait in pending until Reply adds a case, which takes them all; a reply that adds
 * none leaves them for the next. Reply also settles each case's kind, and both renderers go by it:
 * an empty kind is a pass. Rendering changes nothing, so it shows the cases added up to that call.
 * There is no lock here, so a caller with several threads must serialise the calls.
 */
#include "host/RunReport.h"

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>

#include "host/CommandBuilder.h"
#include "host/UtcTime.h"

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (overlong forms, surrogates
// and code points beyond U+10FFFF are not), 0 when there is none; its code point in *code.
std::size_t Utf8Sequence(std::string_view text, char32_t* code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // The bounds check makes a sequence cut off by the end of the text count as ill-formed instead
    // of reading past it.
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // Read without a check, so text must not be empty; the loop in Valid sees to that.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead < 0x80) {
        length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads 0xC0 and 0xC1 could only begin overlong forms of ASCII. Like stray continuation
        // bytes 0x80 to 0xBF, they match no branch and leave length 0.
        length = continuation(1) ? 2 : 0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 a second byte below 0xA0 would encode a value below U+0800, which fits in two
        // bytes.
        const bool overlong = lead == 0xE0 && text.size() > 1 && byte(1) < 0xA0;
        // 0xED followed by 0xA0 or more would encode U+D800 to U+DFFF, the surrogates.
        const bool surrogate = lead == 0xED && text.size() > 1 && byte(1) >= 0xA0;
        length = continuation(1) && continuation(2) && !overlong && !surrogate ? 3 : 0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        const bool overlong = lead == 0xF0 && text.size() > 1 && byte(1) < 0x90;
        // 0xF4 0x90 would already be U+110000.
        const bool beyond = lead == 0xF4 && text.size() > 1 && byte(1) >= 0x90;
        length = continuation(1) && continuation(2) && continuation(3) && !overlong && !beyond ? 4 : 0;
    }
    if (length == 0) return 0;
    *code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // Each continuation byte adds six bits. For E2 82 AC the lead is masked with 0xFF >> 4, giving
    // 2; then 0x82, then 0x20AC.
    for (std::size_t i = 1; i < length; ++i) *code = (*code << 6) | (byte(i) & 0x3F);
    return length;
}

bool XmlCharacter(char32_t code) {
    // The last range needs no upper bound, since Utf8Sequence accepts nothing beyond U+10FFFF.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

// text with every byte that is not UTF-8, and every character XML 1.0 forbids, as U+FFFD.
std::string Valid(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text.substr(i), &code);
        if (length == 0 || !XmlCharacter(code)) {
            valid += "\xEF\xBF\xBD";
            // An ill-formed sequence gives up one byte, so the next byte is tried as a lead again;
            // a well-formed but forbidden character is skipped whole. E2 82 41 thus becomes two
            // U+FFFD and "A".
            i += length == 0 ? 1 : length;
        } else {
            valid.append(text.substr(i, length));
            i += length;
        }
    }
    return valid;
}

// A YAML scalar that every YAML parser reads back as the text: a JSON string.
std::string YamlText(const std::string& text) { return nlohmann::json(Valid(text)).dump(); }

// "HH:MM:SS.mmm" as seconds; 0 when it is not that.
double SecondsOf(const std::string& testTime) {
    unsigned hours = 0, minutes = 0;
    double seconds = 0;
    // "00:01:02.500" gives 0 + 60 + 2.5 = 62.5. A missing testTime arrives as "" and gives 0.
    if (std::sscanf(testTime.c_str(), "%u:%u:%lf", &hours, &minutes, &seconds) != 3) return 0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

std::string Fixed(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string HostName() {
    // The array is zeroed and its last byte withheld from gethostname, so a truncated name is
    // still terminated.
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 ? name : "";
}

void Attribute(pugi::xml_node node, const char* name, const std::string& value) {
    // Only the value is cleaned; name must already be a valid XML name. pugixml copies the value,
    // so the temporary string may go.
    node.append_attribute(name) = Valid(value).c_str();
}

void Property(pugi::xml_node properties, const char* name, const std::string& value) {
    // A value that is not known leaves no property at all, rather than an empty one.
    if (value.empty()) return;
    pugi::xml_node property = properties.append_child("property");
    Attribute(property, "name", name);
    Attribute(property, "value", value);
}

std::string Saved(const pugi::xml_document& document) {
    std::ostringstream text;
    document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
    return text.str();
}

std::string TapHeader(const RunReport::Run& run) {
    std::string header = "TAP version 14\n# kestrin-host " + std::string(KESTRIN_HOST_VERSION) + ", component " +
                         Valid(run.componentVersion.empty() ? "(no version)" : run.componentVersion) + "\n";
    const HostOptions::Station& station = run.station;
    if (!station.Empty()) {
        header += "# station " + Valid(station.name) + ", operator " + Valid(station.operatorName) + ", serial " +
                  Valid(station.serial) + "\n";
    }
    return header;
}

// A line of a TAP test point may hold no line break, and "#" would start a directive.
std::string TapName(const std::string& name) {
    std::string safe = Valid(name);
    // Replacing one character by one space keeps the rest of the name in place: "A#1" becomes "A
    // 1".
    for (char& c : safe)
        if (c == '\n' || c == '\r' || c == '#') c = ' ';
    return safe;
}

}  // namespace

void RunReport::Event(const std::string& line) { pending.push_back(line); }

void RunReport::Reply(const std::string& command, const host::Reply& reply, Verdict verdict,
                      const std::string& outcome) {
    const CommandBuilder::Target target = CommandBuilder::TargetOf(command);
    const pugi::xml_node root = reply.Root();
    // The keyboard is remembered even though a successful reply of this kind adds no case unless
    // its command runs a test; a later idResult replaces it.
    if (std::string(root.name()) == "idResult") {
        // No checks are needed for a missing device or property: pugixml returns empty nodes,
        // whose attributes read as "".
        const pugi::xml_node keyboard = root.find_child_by_attribute("device", "class", "kbDevice");
        keyboardDescription = keyboard.attribute("description").value();
        keyboardType = keyboard.find_child_by_attribute("property", "name", "Type").attribute("value").value();
    }
    const bool testRun = target.RunsTest();
    // Returns before pending is touched, so events seen during such a command go to the next case.
    if (!testRun && verdict != Verdict::failure) return;
    // The error is either the whole reply or a child of a result. With neither, the node is empty
    // and the key and subject below are "".
    const pugi::xml_node error = std::string(root.name()) == "error" ? root : root.child("error");
    Case run;
    run.name = testRun ? target.device + "." + target.test : target.tag;
    run.state = reply.State();
    run.outcome = testRun ? outcome : NameOf(verdict);
    run.key = error.attribute("key").value();
    run.subject = error.attribute("subject").value();
    // Without an error element the reason can only be a parse fault, which is empty for a
    // well-formed reply.
    run.message = error ? error.text().get() : reply.Fault();
    run.seconds = SecondsOf(root.attribute("testTime").value());
    // run.events is still empty, so the swap also clears pending for the next case.
    run.events.swap(pending);
    const bool result = std::string(root.name()) == "testResult";
    // A success passes both branches and keeps the empty kind that marks a pass.
    if (verdict == Verdict::unfinished) {
        run.kind = "skipped";
    } else if (verdict == Verdict::failure) {
        // A test that ran and failed is a failure; a command that could not run is an error.
        run.kind = result && run.state == "failed" ? "failure" : "error";
    }
    cases.push_back(std::move(run));
}

std::string RunReport::JUnit(const Run& run) const {
    pugi::xml_document document;
    // An explicit declaration names the encoding, and pugixml then adds none of its own when
    // saving.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node suite = document.append_child("testsuite");
    unsigned failures = 0, errors = 0, skipped = 0;
    double seconds = 0;
    // The totals are attributes of the suite, so they are summed before the testcases are written.
    // Each comparison adds 0 or 1: kinds "", "failure", "skipped" and "" give 4 tests, 1 failure,
    // 0 errors and 1 skipped.
    for (const Case& c : cases) {
        failures += c.kind == "failure";
        errors += c.kind == "error";
        skipped += c.kind == "skipped";
        seconds += c.seconds;
    }
    Attribute(suite, "name", "kestrin-host");
    Attribute(suite, "tests", std::to_string(cases.size()));
    Attribute(suite, "failures", std::to_string(failures));
    Attribute(suite, "errors", std::to_string(errors));
    Attribute(suite, "skipped", std::to_string(skipped));
    Attribute(suite, "time", Fixed(seconds));
    Attribute(suite, "timestamp", UtcTime(false));
    Attribute(suite, "hostname", HostName());
    pugi::xml_node properties = suite.append_child("properties");
    Property(properties, "kestrin-host.version", KESTRIN_HOST_VERSION);
    Property(properties, "component.version", run.componentVersion);
    Property(properties, "keyboard.description", keyboardDescription);
    Property(properties, "keyboard.type", keyboardType);
    Property(properties, "station", run.station.name);
    Property(properties, "operator", run.station.operatorName);
    Property(properties, "serial", run.station.serial);
    // Property may have added nothing, and an empty properties element is not kept.
    if (properties.first_child().empty()) suite.remove_child(properties);
    for (const Case& c : cases) {
        pugi::xml_node testcase = suite.append_child("testcase");
        Attribute(testcase, "name", c.name);
        Attribute(testcase, "classname", "kestrin-host");
        Attribute(testcase, "time", Fixed(c.seconds));
        if (!c.kind.empty()) {
            // The kind doubles as the element name, so a new kind must be a name that JUnit
            // readers know.
            pugi::xml_node why = testcase.append_child(c.kind.c_str());
            // A skipped element gets no type attribute below, so its outcome goes into the
            // message, as in "not-answered: " and the reason; the others carry the bare message.
            Attribute(why, "message", c.kind == "skipped" && !c.message.empty() ? c.outcome + ": " + c.message
                                      : c.kind == "skipped"                     ? c.outcome
                                                                                : c.message);
            if (c.kind != "skipped") {
                // The error key is the more specific type; the outcome stands in when the reply
                // gave none.
                Attribute(why, "type", c.key.empty() ? c.outcome : c.key);
                if (!c.subject.empty()) why.text() = Valid("subject: " + c.subject).c_str();
            }
        }
        if (!c.events.empty()) {
            std::string events;
            for (const std::string& line : c.events) events += line + "\n";
            // Cleaned after joining: the line breaks between events are characters XML allows, so
            // they stay.
            testcase.append_child("system-out").text() = Valid(events).c_str();
        }
    }
    return Saved(document);
}

std::string RunReport::Tap(const Run& run) const {
    std::string tap = TapHeader(run);
    if (!keyboardDescription.empty()) {
        tap += "# keyboard " + Valid(keyboardDescription) + (keyboardType.empty() ? "" : ", " + Valid(keyboardType)) +
               "\n";
    }
    // The plan precedes the points and must match their number; a run without cases gives "1..0".
    tap += "1.." + std::to_string(cases.size()) + "\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // Only a pass is ok. A test nobody answered is not ok, without a SKIP directive, which
        // TAP consumers count as a pass; its outcome says what it came to.
        tap += std::string(c.kind.empty() ? "ok " : "not ok ") + std::to_string(i + 1) + " - " + TapName(c.name) + "\n";
        // The YAML block is indented under its test point and runs from "---" to "...". YamlText
        // escapes line breaks, so no text can end the block early.
        tap += "  ---\n  state: " + YamlText(c.state) + "\n  outcome: " + YamlText(c.outcome) + "\n";
        // A subject without a key or a message does not bring out the error part.
        if (!c.key.empty() || !c.message.empty()) {
            tap += "  error:\n    key: " + YamlText(c.key) + "\n    message: " + YamlText(c.message) +
                   "\n    subject: " + YamlText(c.subject) + "\n";
        }
        tap += "  time: " + Fixed(c.seconds) + "\n  ...\n";
    }
    return tap;
}

std::string RunReport::UsageError(HostOptions::Format format, const std::string& reason) {
    RunReport report;
    // The values follow the order of Case's fields: the reason is the message, and "usage error"
    // is both outcome and key. JUnit thus shows one test with one error, and TAP a single "not ok
    // 1 - usage".
    report.cases.push_back({"usage", "error", "usage error", "", reason, "usage error", "", 0, {}});
    const Run run{};
    if (format == HostOptions::Format::junit) return report.JUnit(run);
    if (format == HostOptions::Format::tap) return report.Tap(run);
    // The other formats have no report, so the caller gets an empty string.
    return "";
}

}  // namespace host
