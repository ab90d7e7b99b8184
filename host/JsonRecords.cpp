/*
 * Builds JSON objects from parsed XML replies, events and prompts and from the running counts, and
 * turns a finished object into one line of text. The builders start from Record and append members
 * in reading order, which ordered_json keeps. The helpers above them accept empty pugixml nodes: a
 * missing attribute reads as "", and Number, Text, Error and Processor turn absence into null, so
 * readers find the same members either way. No state is kept between calls; the counts live in the
 * caller's Tally.
 */
#include "host/JsonRecords.h"

#include <regex>
#include <sstream>
#include <vector>

#include "host/CommandBuilder.h"
#include "host/UtcTime.h"

namespace host {

namespace {

using Json = JsonRecords::Json;

Json Record(const char* type) { return Json{{"type", type}, {"time", UtcTime(true)}}; }

// A number attribute as a number; absent, or not a whole number: null.
Json Number(const pugi::xml_node& node, const char* attribute) {
    const std::string text = node.attribute(attribute).value();
    // Digits only, so "42" gives 42 while "-1", "4.5" and " 7" give null. Eighteen digits is the
    // longest length that surely fits a long long, so stoll can't throw for overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return nullptr;
    return std::stoll(text);
}

Json Error(const pugi::xml_node& error) {
    // An empty node comes from root.child("error") when there is no such child; the member is then
    // null instead of an object of empty strings.
    if (!error) return nullptr;
    return Json{{"key", error.attribute("key").value()},
                {"code", error.attribute("errorCode").value()},
                {"message", error.text().get()},
                {"subject", error.attribute("subject").value()}};
}

// The processor a failed run names at the end of its error's text ("…, Ran on CPU 3").
Json Processor(const pugi::xml_node& error) {
    // Compiled once, on first use. The number must end the text, and nine digits at most keep stoi
    // within int: a ten-digit number doesn't match and gives null, as does an empty error node,
    // whose text is "".
    static const std::regex cpu("CPU ([0-9]{1,9})$");
    std::smatch found;
    const std::string text = error.text().get();
    if (!std::regex_search(text, found, cpu)) return nullptr;
    return std::stoi(found[1].str());
}

Json Device(const pugi::xml_node& device) {
    Json properties = Json::object();
    Json tests = Json::array();
    // Repeats the property named "Type" beside the others, so a reader needn't search properties;
    // null when the device has none. If a name occurs twice, the later value wins.
    Json type = nullptr;
    for (const pugi::xml_node& property : device.children("property")) {
        properties[property.attribute("name").value()] = property.attribute("value").value();
        if (std::string(property.attribute("name").value()) == "Type") type = property.attribute("value").value();
    }
    for (const pugi::xml_node& test : device.children("test")) tests.push_back(test.attribute("name").value());
    return Json{{"name", device.attribute("name").value()},
                {"class", device.attribute("class").value()},
                {"description", device.attribute("description").value()},
                {"type", type},
                {"properties", properties},
                {"tests", tests}};
}

// Makes an unknown value null, so it can't be mistaken for a real but empty one.
Json Text(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

Json Station(const HostOptions::Station& station) {
    return Json{
        {"name", Text(station.name)}, {"operator", Text(station.operatorName)}, {"serial", Text(station.serial)}};
}

// Values stay strings here, even those that look like numbers, because the attributes of an event
// aren't known in advance.
Json Attributes(const pugi::xml_node& node) {
    Json attributes = Json::object();
    for (const pugi::xml_attribute& attribute : node.attributes()) attributes[attribute.name()] = attribute.value();
    return attributes;
}

}  // namespace

void JsonRecords::Tally::Count(bool result, Verdict verdict) {
    ++replies;
    if (result) {
        ++tests;
        // Exactly one of the three grows for a test, so tests equals passed + failed + unfinished.
        // A verdict that is neither success nor failure counts as unfinished.
        ++(verdict == Verdict::success ? passed : verdict == Verdict::failure ? failed : unfinished);
    } else if (verdict == Verdict::failure) {
        // A passed test, a failed test and a failed reply to another command give replies 3, tests
        // 2, passed 1, failed 1, errors 1.
        ++errors;
    }
}

Json JsonRecords::ReplyRecord(const std::string& command, const Reply& reply, Verdict verdict,
                              const std::string& outcome, const HostOptions::Station& station) {
    const CommandBuilder::Target target = CommandBuilder::TargetOf(command);
    const pugi::xml_node root = reply.Root();
    const std::string name = root.name();
    // The root element decides the kind of record, not the command: a test command answered by a
    // bare error element yields a "reply" record, without outcome or station.
    const bool result = name == "testResult";
    Json record = Record(result ? "result" : "reply");
    record["request"] = command;
    record["command"] = target.tag;
    record["device"] = target.device;
    record["test"] = target.test;
    record["state"] = reply.State();
    record["verdict"] = NameOf(verdict);
    if (result) {
        record["outcome"] = outcome;
        record["percent"] = Number(root, "percentComplete");
        record["loop"] = Number(root, "loop");
        record["record"] = Number(root, "recordNum");
        record["testTime"] = root.attribute("testTime").value();
        record["processor"] = Processor(root.child("error"));
        record["error"] = Error(root.child("error"));
        record["station"] = Station(station);
    } else if (name == "idResult" || name == "catResult") {
        Json devices = Json::array();
        for (const pugi::xml_node& device : root.children("device")) devices.push_back(Device(device));
        record["devices"] = devices;
    } else if (name == "error") {
        // Here the root is itself the error element, whereas a result carries it as a child.
        record["error"] = Error(root);
    }
    record["reply"] = reply.Text();
    return record;
}

Json JsonRecords::EventRecord(const std::string& eventXml) {
    Json record = Record("event");
    pugi::xml_document document;
    // Text that doesn't parse isn't lost: kind, attributes and text are then left out, not null,
    // and the event member still holds the text.
    if (document.load_string(eventXml.c_str())) {
        const pugi::xml_node event = document.document_element();
        record["kind"] = event.name();
        record["attributes"] = Attributes(event);
        record["text"] = event.text().get();
    }
    record["event"] = eventXml;
    return record;
}

Json JsonRecords::PromptRecord(const pugi::xml_node& prompt, const PromptAnswerer::Answered& answer) {
    Json record = Record("prompt");
    record["device"] = prompt.attribute("device").value();
    record["test"] = prompt.attribute("test").value();
    record["text"] = prompt.text().get();
    Json options = Json::array();
    std::vector<std::string> captions;
    for (const pugi::xml_node& option : prompt.children("option")) {
        // size() is read before the new element goes in, so it is the option's position: 0 for the
        // first, 1 for the second. These are the numbers PromptAnswerer shows and accepts.
        options.push_back({{"number", options.size()},
                           {"caption", option.attribute("caption").value()},
                           {"hotkey", option.attribute("hotkey").value()}});
        captions.emplace_back(option.attribute("caption").value());
    }
    record["options"] = options;
    // The bounds check matters for a prompt without options: a typed acknowledgement arrives as
    // number 0 while captions is empty, and the caption becomes "".
    if (answer.number) {
        record["answer"] = {{"number", *answer.number},
                            {"caption", *answer.number < captions.size() ? captions[*answer.number] : ""},
                            {"by", answer.by}};
    } else {
        record["answer"] = {{"number", nullptr}, {"caption", nullptr}, {"by", "dismissed"}};
    }
    std::ostringstream xml;
    // Raw format adds no indentation or line breaks of its own.
    prompt.print(xml, "", pugi::format_raw | pugi::format_no_declaration);
    record["prompt"] = xml.str();
    return record;
}

Json JsonRecords::SummaryRecord(const Tally& tally, Verdict verdict, int exitStatus,
                                const HostOptions::Station& station) {
    Json record = Record("summary");
    record["replies"] = tally.replies;
    record["tests"] = tally.tests;
    record["passed"] = tally.passed;
    record["failed"] = tally.failed;
    record["unfinished"] = tally.unfinished;
    record["errors"] = tally.errors;
    record["verdict"] = NameOf(verdict);
    record["exit"] = exitStatus;
    record["station"] = Station(station);
    return record;
}

std::string JsonRecords::Line(const Json& record) {
    // An indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
    // the final "\n" is the only real one. The default error handler would throw on bytes that
    // aren't UTF-8; replace substitutes them.
    return record.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace host
