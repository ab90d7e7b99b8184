#pragma once
// XML 1.0 well-formedness as expat judges it. pugixml, which the component parses with, lets
// through references to characters XML forbids, bytes that are not UTF-8 and stray '&', so
// replies and events are judged here instead; Parse also gives the document as expat read it.

#include <expat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct StrictElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;  // the character data directly inside, joined
    std::vector<StrictElement> children;

    // The value, or "<absent>".
    std::string Attribute(const std::string& attribute) const {
        for (const auto& [key, value] : attributes)
            if (key == attribute) return value;
        return "<absent>";
    }
};

struct StrictDocument {
    std::string error;  // "" when the text is well-formed
    StrictElement root;
};

class StrictXml {
public:
    // Why text is not a well-formed XML 1.0 document ("" when it is).
    static std::string Check(const std::string& text) { return StrictXml(text, false).document.error; }

    // The document as expat reads it.
    static StrictDocument Parse(const std::string& text) { return std::move(StrictXml(text, true).document); }

    // The start of a long text, enough to see which reply it is.
    static std::string Shown(const std::string& text) {
        constexpr std::size_t shown = 2000;
        if (text.size() <= shown) return text;
        return text.substr(0, shown) + "... (" + std::to_string(text.size()) + " bytes)";
    }

private:
    StrictXml(const std::string& text, bool build) : building(build) {
        std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
        XML_SetUserData(parser.get(), this);
        if (building) {
            XML_SetElementHandler(parser.get(), &StrictXml::Start, &StrictXml::End);
            XML_SetCharacterDataHandler(parser.get(), &StrictXml::Characters);
        }
        if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
            const auto offset = static_cast<std::size_t>(std::max<XML_Index>(0, XML_GetCurrentByteIndex(parser.get())));
            document.error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser.get())) + ", near \"" +
                    text.substr(offset - std::min<std::size_t>(offset, 40), 80) + "\"";
        }
    }

    static void Start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto& self = *static_cast<StrictXml*>(data);
        StrictElement* element = &self.document.root;
        if (!self.open.empty()) {
            self.open.back()->children.emplace_back();
            element = &self.open.back()->children.back();
        }
        element->name = name;
        for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2)
            element->attributes.emplace_back(attribute[0], attribute[1]);
        self.open.push_back(element);
    }
    static void End(void* data, const XML_Char*) { static_cast<StrictXml*>(data)->open.pop_back(); }
    static void Characters(void* data, const XML_Char* characters, int length) {
        auto& self = *static_cast<StrictXml*>(data);
        if (!self.open.empty()) self.open.back()->text.append(characters, static_cast<std::size_t>(length));
    }

    bool building;
    StrictDocument document;
    // The elements started and not yet ended; a parent's children grow only while it is last.
    std::vector<StrictElement*> open;
};
