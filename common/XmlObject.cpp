#include "common/XmlObject.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>

#include "common/QuilError.h"
#include "common/xmldef.h"

namespace {

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AppendCharacterReference(std::string& out, unsigned char c) {
    out += "&#";
    out += std::to_string(c);
    out += ';';
}

// The characters written as they are, in attribute values and in text: everything else is
// markup, dropped (NUL) or a character a parser would normalise (line ends, tabs in values).
constexpr std::array<bool, 256> PlainCharacters(bool attribute) {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 256; ++c) plain[c] = true;
    plain['&'] = plain['<'] = plain['>'] = false;
    if (attribute) plain['"'] = plain['\''] = false;
    else plain['\n'] = plain['\t'] = true;
    return plain;
}
constexpr std::array<bool, 256> plainInAttribute = PlainCharacters(true);
constexpr std::array<bool, 256> plainInText = PlainCharacters(false);

void AppendSpecial(std::string& out, char ch) {
    switch (ch) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&apos;"; return;
    case '\0': return;
    default: AppendCharacterReference(out, static_cast<unsigned char>(ch));
    }
}

// Escapes so that a parser gives back exactly value: markup characters become entities,
// and characters a parser would normalise (line ends, attribute white space, white space
// of a text that is nothing else) become character references. NUL cannot be carried and
// is dropped. Runs of plain characters are copied at once.
void AppendEscaped(std::string& out, const std::string& value, bool attribute) {
    if (!attribute && std::all_of(value.begin(), value.end(), IsXmlSpace)) {
        for (char ch : value) AppendCharacterReference(out, static_cast<unsigned char>(ch));
        return;
    }
    const std::array<bool, 256>& plain = attribute ? plainInAttribute : plainInText;
    const char* next = value.data();
    const char* const end = next + value.size();
    while (next != end) {
        const char* run = next;
        while (next != end && plain[static_cast<unsigned char>(*next)]) ++next;
        out.append(run, static_cast<std::size_t>(next - run));
        if (next != end) AppendSpecial(out, *next++);
    }
}

std::string ElementName(const char* parsed) {
    return std::strcmp(parsed, XmlObject::unnamedTag) == 0 ? std::string() : std::string(parsed);
}

XmlObject FromNode(const pugi::xml_node& node, int depth) {
    if (depth > XmlObject::maxDepth)
        throw QuilError("Invalid XML", "elements nested deeper than " + std::to_string(XmlObject::maxDepth), "");
    XmlObject element;
    element.name = ElementName(node.name());
    for (const pugi::xml_attribute& attribute : node.attributes())
        element.SetAttribute(attribute.name(), attribute.value());
    for (const pugi::xml_node& child : node.children()) {
        switch (child.type()) {
        case pugi::node_element: element.children.push_back(FromNode(child, depth + 1)); break;
        case pugi::node_pcdata:
        case pugi::node_cdata: element.text += child.value(); break;
        default: break;
        }
    }
    return element;
}

struct AttributeFilter {
    std::string attribute;
    std::string value;
    bool any = true;
};

AttributeFilter ParseFilter(const std::string& filter) {
    AttributeFilter parsed;
    if (filter.empty()) return parsed;
    const std::size_t equals = filter.find('=');
    const bool quoted = equals != std::string::npos && filter.size() >= equals + 3 &&
                        (filter[equals + 1] == '\'' || filter[equals + 1] == '"') &&
                        filter.back() == filter[equals + 1];
    if (filter[0] != '@' || equals == std::string::npos || equals == 1 || !quoted)
        throw QuilError("Invalid XML filter", filter, "");
    parsed.any = false;
    parsed.attribute = filter.substr(1, equals - 1);
    parsed.value = filter.substr(equals + 2, filter.size() - equals - 3);
    return parsed;
}

template <typename Element, typename Visit>
bool VisitDescendants(Element& element, const Visit& visit) {
    for (auto& child : element.children) {
        if (visit(child) || VisitDescendants(child, visit)) return true;
    }
    return false;
}

template <typename Element>
Element* FindFirst(Element& root, const std::string& tag, const std::string& filter) {
    const AttributeFilter wanted = ParseFilter(filter);
    Element* found = nullptr;
    VisitDescendants(root, [&](Element& candidate) {
        if (candidate.name != tag) return false;
        if (!wanted.any && (!candidate.HasAttribute(wanted.attribute) ||
                            candidate.GetAttributeValue(wanted.attribute, "") != wanted.value))
            return false;
        found = &candidate;
        return true;
    });
    return found;
}

}  // namespace

XmlObject::XmlObject(const std::string& xml) {
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(),
                                                               pugi::parse_default, pugi::encoding_utf8);
    if (!parsed)
        throw QuilError("Invalid XML", std::string(parsed.description()) + " at offset " +
                                           std::to_string(parsed.offset), "");
    const pugi::xml_node root = document.document_element();
    if (!root) throw QuilError("Invalid XML", "no root element", "");
    *this = FromNode(root, 1);
}

void XmlObject::SetAttribute(const std::string& attr, const char* value) {
    SetAttribute(attr, std::string(value ? value : ""));
}

void XmlObject::SetAttribute(const std::string& attr, const std::string& value) {
    for (auto& [existing, current] : attributes) {
        if (existing == attr) {
            current = value;
            return;
        }
    }
    attributes.emplace_back(attr, value);
}

std::string XmlObject::GetAttributeValue(const std::string& attr, const std::string& dflt) const {
    for (const auto& [existing, value] : attributes)
        if (existing == attr) return value;
    return dflt;
}

bool XmlObject::HasAttribute(const std::string& attr) const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const auto& entry) { return entry.first == attr; });
}

void XmlObject::AddObject(const XmlObject& child) { children.push_back(child); }

const XmlObject* XmlObject::FindFirstMatch(const std::string& tag, const std::string& filter) const {
    return FindFirst(*this, tag, filter);
}

XmlObject* XmlObject::FindFirstMatch(const std::string& tag, const std::string& filter) {
    return FindFirst(*this, tag, filter);
}

std::vector<const XmlObject*> XmlObject::FindObjects(const std::string& tag) const {
    std::vector<const XmlObject*> found;
    VisitDescendants(*this, [&](const XmlObject& candidate) {
        if (candidate.name == tag) found.push_back(&candidate);
        return false;
    });
    return found;
}

void XmlObject::AddProperty(const std::string& name, const std::string& caption,
                            const std::string& value, int techDetail) {
    XmlObject property;
    property.name = xmldef::property;
    property.SetAttribute(xmldef::name, name);
    property.SetAttribute(xmldef::caption, caption);
    property.SetAttribute(xmldef::value, value);
    property.SetAttribute(xmldef::techDetail, techDetail ? "1" : "0");
    children.push_back(std::move(property));
}

std::string XmlObject::GetXmlString() const {
    std::string out;
    AppendXml(out);
    return out;
}

void XmlObject::AppendXml(std::string& out) const {
    const char* tag = name.empty() ? unnamedTag : name.c_str();
    out += '<';
    out += tag;
    for (const auto& [attr, value] : attributes) {
        out += ' ';
        out += attr;
        out += "=\"";
        AppendEscaped(out, value, true);
        out += '"';
    }
    if (text.empty() && children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    AppendEscaped(out, text, false);
    for (const XmlObject& child : children) child.AppendXml(out);
    out += "</";
    out += tag;
    out += '>';
}
