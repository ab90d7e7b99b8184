#pragma once
// One XML element: name, character content, attributes in insertion order, child elements.
// Parsing and serialising round-trip: every text and attribute value is escaped, and an
// element with an empty name is written as <_> (and "_" is read back as the empty name).

#include <string>
#include <utility>
#include <vector>

class XmlObject {
public:
    std::string name;
    std::string text;
    std::vector<XmlObject> children;

    XmlObject() = default;
    // Parses the root element of xml; throws QuilError("Invalid XML", reason, "") when the text is
    // not well-formed, has no root element or nests elements deeper than maxDepth.
    explicit XmlObject(const std::string& xml);

    void SetAttribute(const std::string& attr, const char* value);
    void SetAttribute(const std::string& attr, const std::string& value);
    std::string GetAttributeValue(const std::string& attr, const std::string& dflt) const;
    bool HasAttribute(const std::string& attr) const;
    const std::vector<std::pair<std::string, std::string>>& Attributes() const { return attributes; }

    void AddObject(const XmlObject& child);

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

    // Name written for (and read back as) an element whose name is empty.
    static constexpr const char* unnamedTag = "_";
    // Levels of elements a parsed text may have, the root being the first. Copying, writing,
    // searching and destroying an element recurse once per level, so a text nested deeper
    // would exhaust the stack of the thread that reads it.
    static constexpr int maxDepth = 256;

private:
    std::vector<std::pair<std::string, std::string>> attributes;
    void AppendXml(std::string& out) const;
};
