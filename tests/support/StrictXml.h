#pragma once
// Well-formedness as a strict XML 1.0 parser (expat) judges it.
#include <expat.h>

#include <string>

// Empty when text is one well-formed XML document, else expat's reason and line.
inline std::string XmlFault(const std::string& text) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    std::string fault;
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
        fault = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
    return fault;
}
