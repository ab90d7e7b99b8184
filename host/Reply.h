#pragma once
// One reply of the component, copied before the component frees it: printable and judged.
#include <optional>
#include <pugixml.hpp>
#include <string>

namespace host {

class Reply {
public:
    explicit Reply(const char* text);

    // An error element, a result whose currentState is "failed", no reply or one that is not XML.
    bool Failed() const;
    // Indented XML; anything that is not XML as it came, with the reason.
    std::string Pretty() const;

private:
    std::optional<std::string> text;
    pugi::xml_document document;
    pugi::xml_parse_result parsed;
};

}  // namespace host
