/*
 * Turns the XML of one event into one line of text and writes it unless the printer is quiet.
 * Describe parses the event and picks the layout by its tag: diagEvent as a log entry, diagUpdate
 * as progress, others as their tag with all attributes and text. Absent attributes read as empty
 * strings, which Join leaves out along with their separators. OneLine runs last, over the finished
 * line.
 */
#include "host/EventPrinter.h"

#include <algorithm>
#include <pugixml.hpp>

namespace host {

namespace {

// Texts may carry line breaks; an event stays on one line.
std::string OneLine(std::string text) {
    // One space for each character, so a CR LF pair gives two.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
    return text;
}

// The non-empty parts, separated by separator.
std::string Join(std::initializer_list<std::string> parts, const std::string& separator) {
    std::string joined;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

std::string LogEntry(const pugi::xml_node& event) {
    return Join({"[event]", Join({event.attribute("caption").value(), event.attribute("description").value()}, ": ")},
                " ");
}

// A test's progress (device/test, percentage, state, operation) or a resource's state.
std::string Progress(const pugi::xml_node& event) {
    const std::string percent = event.attribute("percentComplete").value();
    const std::string subject = Join({event.attribute("device").value(), event.attribute("test").value(),
                                      event.attribute("name").value()}, "/");
    // The percent sign is added only to a number that is there; a lone "%" is not empty and Join
    // would keep it.
    const std::string state = Join({percent.empty() ? "" : percent + "%", event.attribute("currentState").value(),
                                    event.attribute("resourceState").value()}, " ");
    // Device kb0, test led, 40 percent and state running give "[progress] kb0/led 40% running"; an
    // operation caption follows after " - ".
    return Join({"[progress]", Join({Join({subject, state}, " "), event.attribute("OperationCaption").value()}, " - ")},
                " ");
}

std::string AnyEvent(const pugi::xml_node& event) {
    std::string line = std::string("[") + event.name() + "]";
    for (const pugi::xml_attribute& attribute : event.attributes()) {
        line += std::string(" ") + attribute.name() + "=\"" + attribute.value() + "\"";
    }
    const std::string text = event.text().get();
    return text.empty() ? line : line + " " + text;
}

}  // namespace

void EventPrinter::Print(const std::string& eventXml) {
    if (!quiet) output.Write(Describe(eventXml) + "\n");
}

std::string EventPrinter::Describe(const std::string& eventXml) {
    pugi::xml_document document;
    if (!document.load_string(eventXml.c_str())) return OneLine("[event] (not XML) " + eventXml);
    const pugi::xml_node event = document.document_element();
    const std::string tag = event.name();
    if (tag == "diagEvent") return OneLine(LogEntry(event));
    if (tag == "diagUpdate") return OneLine(Progress(event));
    return OneLine(AnyEvent(event));
}

}  // namespace host
