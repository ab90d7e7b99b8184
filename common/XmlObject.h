#pragma once
// One XML element: name, character content, attributes in insertion order, child elements.
// Parsing and serialising round-trip: every text and attribute value is escaped, and an
// element with an empty name is written as <_> (and "_" is read back as the empty name).
// What is written is always well-formed XML 1.0 in UTF-8, whatever the element holds: in texts
// and values each byte sequence that is not UTF-8 and each character XML does not allow (NUL
// and the other control characters but tab, line feed and carriage return; U+FFFE, U+FFFF) is
// written as U+FFFD; in names each byte that is not an ASCII name character is written as '_'
// (a leading digit, '-' or '.' too), and an attribute whose name had to be changed that way is
// left out when another attribute is written under the same name.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class XmlObject {
public:
    std::string name;
    std::string text;
    std::vector<XmlObject> children;

    XmlObject() = default;
    // Parses the root element of xml; throws QuilError("Invalid XML", reason, "") when the text is
    // not well-formed (including text that is not UTF-8, a character or a reference to a
    // character that XML does not allow, an undefined entity, a duplicate attribute), declares
    // an encoding other than UTF-8 or US-ASCII, has no root element or nests elements deeper
    // than maxDepth.
    explicit XmlObject(const std::string& xml);

    void SetAttribute(std::string_view attr, const char* value);
    void SetAttribute(std::string_view attr, std::string value);
    std::string GetAttributeValue(std::string_view attr, std::string_view dflt) const;
    bool HasAttribute(std::string_view attr) const;
    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attributes; }

    void AddObject(const XmlObject& child);
    void AddObject(XmlObject&& child);
    // Room for count attributes, for a caller that knows how many it sets.
    void ReserveAttributes(std::size_t count);

    // First descendant (depth first, document order, this element excluded) named tag that
    // passes filter, or null. filter is "" (any) or "@attr='value'"; any other filter throws.
    const XmlObject* FindFirstMatch(const std::string& tag, const std::string& filter) const;
    XmlObject* FindFirstMatch(const std::string& tag, const std::string& filter);
    // Every descendant named tag, in document order.
    std::vector<const XmlObject*> FindObjects(const std::string& tag) const;

    // Appends <property name caption value techDetail="0|1"/>.
    void AddProperty(const std::string& name, const std::string& caption,
                     const std::string& value, int techDetail);

    std::string GetXmlString() const;

    using AttributeView = std::pair<std::string_view, std::string_view>;
    // What GetXmlString writes for an element named name that holds these attributes (their
    // names distinct) and nothing else, written without building the element: for events.
    static std::string EmptyElementXml(std::string_view name, std::initializer_list<AttributeView> attributes);

    // Name written for (and read back as) an element whose name is empty.
    static constexpr const char* unnamedTag = "_";
    // Levels of elements a parsed text may have, the root being the first. Copying, writing,
    // searching and destroying an element recurse once per level, so a text nested deeper
    // would exhaust the stack of the thread that reads it.
    static constexpr int maxDepth = 256;

private:
    friend struct XmlObjectReader;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::size_t WrittenSizeEstimate() const;
    void AppendXml(std::string& out) const;
};
