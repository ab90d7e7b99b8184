/*
 * Copies the reply text and parses it once, in the constructor. The queries then read that one
 * parsed document. A missing reply and an empty one both leave the parse result at its default,
 * which converts to false, so Judge and Fault look at presence and emptiness before they rely on
 * it.
 */
#include "host/Reply.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace host {

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

bool AnswersNothingByDesign(const std::string& command) {
    static constexpr const char* silent[] = {"deviceAction", "diagRunBegin", "diagRunEnd"};
    return std::any_of(std::begin(silent), std::end(silent),
                       [&](const char* name) { return SameIgnoringCase(command, name); });
}

}  // namespace

Reply::Reply(const char* reply) {
    if (reply == nullptr) return;
    present = true;
    text = reply;
    if (!text.empty()) parsed = document.load_string(reply);
}

Verdict Reply::Judge(const std::string& command) const {
    // Decided before the parse result is consulted: an empty text was not parsed and would
    // otherwise count as a failure even for deviceAction.
    if (present && text.empty()) return AnswersNothingByDesign(command) ? Verdict::success : Verdict::failure;
    if (!present || !parsed) return Verdict::failure;
    const pugi::xml_node root = document.document_element();
    const std::string state = State();
    if (std::string(root.name()) == "error" || state == "failed") return Verdict::failure;
    if (state == "canceled" || state == "blocked") return Verdict::unfinished;
    return Verdict::success;
}

std::string Reply::Pretty() const {
    if (text.empty()) return "";
    if (!parsed) return text + "\n";
    std::ostringstream pretty;
    document.save(pretty, "  ", pugi::format_indent | pugi::format_no_declaration);
    return pretty.str();
}

std::string Reply::Fault() const {
    if (!present) return "no reply";
    return text.empty() || parsed ? "" : std::string("not well-formed XML: ") + parsed.description();
}

std::string Reply::State() const { return document.document_element().attribute("currentState").value(); }

std::string Reply::ErrorKey() const {
    const pugi::xml_node root = document.document_element();
    // A root named error holds the key itself, any other root in its error child. pugixml's null
    // handles turn a missing root, child or attribute into an empty string.
    return (std::string(root.name()) == "error" ? root : root.child("error")).attribute("key").value();
}

}  // namespace host
