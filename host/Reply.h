#pragma once
// One reply of the component, copied before the component frees it: printable and judged.
#include <optional>
#include <pugixml.hpp>
#include <string>

#include "host/Verdict.h"

namespace host {

class Reply {
public:
    explicit Reply(const char* text);

    // What the reply to the command named command says. An empty reply is a success for the
    // commands designed to answer nothing (deviceAction, diagRunBegin, diagRunEnd) and a failure
    // for any other; so are an error element, a result whose currentState is failed, no reply
    // and one that is not XML. A canceled or blocked result is unfinished.
    Verdict Judge(const std::string& command) const;
    // Indented XML; anything that is not XML as it came. Empty for an empty reply.
    std::string Pretty() const;
    // Why the reply is not XML; empty when it is (or when it is empty).
    std::string Fault() const;
    const std::string& Text() const { return text; }
    // The root element; an empty node when the reply is no XML.
    pugi::xml_node Root() const { return document.document_element(); }
    // The root element's currentState, or "" (no XML, no such attribute).
    std::string State() const;
    // The key of the error the reply is or carries (a failed result's), or "".
    std::string ErrorKey() const;

private:
    bool present = false;
    std::string text;
    pugi::xml_document document;
    pugi::xml_parse_result parsed;
};

}  // namespace host
