#include "host/Reply.h"

#include <sstream>

namespace host {

Reply::Reply(const char* reply) {
    if (reply == nullptr) return;
    text = reply;
    parsed = document.load_string(reply);
}

bool Reply::Failed() const {
    if (!text || !parsed) return true;
    const pugi::xml_node root = document.document_element();
    return std::string(root.name()) == "error" || std::string(root.attribute("currentState").value()) == "failed";
}

std::string Reply::Pretty() const {
    if (!text) return "(no reply)\n";
    if (!parsed) return *text + "\n(not well-formed XML: " + parsed.description() + ")\n";
    std::ostringstream pretty;
    document.save(pretty, "  ", pugi::format_indent | pugi::format_no_declaration);
    return pretty.str();
}

}  // namespace host
