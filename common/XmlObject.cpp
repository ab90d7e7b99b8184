#include "common/XmlObject.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/QuilError.h"
#include "common/XmlCharacters.h"
#include "common/xmldef.h"

namespace {

using xmlchars::DecodeUtf8;
using xmlchars::IsXmlChar;

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

QuilError InvalidXml(const std::string& reason) { return QuilError("Invalid XML", reason, ""); }

// ---- Writing

void AppendCharacterReference(std::string& out, unsigned char c) {
    out += "&#";
    out += std::to_string(c);
    out += ';';
}

// The bytes copied as they are, in attribute values and in text: everything else is markup,
// a character a parser would normalise (line ends, tabs in values), a character XML does not
// allow, or part of a multi-byte sequence that is checked first.
constexpr std::array<bool, 256> PlainCharacters(bool attribute) {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x80; ++c) plain[c] = true;
    plain['&'] = plain['<'] = plain['>'] = false;
    if (attribute) plain['"'] = plain['\''] = false;
    else plain['\n'] = plain['\t'] = true;
    return plain;
}
constexpr std::array<bool, 256> plainInAttribute = PlainCharacters(true);
constexpr std::array<bool, 256> plainInText = PlainCharacters(false);

// Sixteen bytes compared at once (vector code where the processor has it, plain code where not).
typedef unsigned char SixteenBytes __attribute__((vector_size(16)));

// Whether the sixteen bytes at text are all plain, as the tables above say.
template <bool attribute>
bool SixteenPlain(const char* text) {
    SixteenBytes bytes;
    std::memcpy(&bytes, text, sizeof bytes);
    auto special = (bytes < 0x20) | (bytes >= 0x80) | (bytes == '&') | (bytes == '<') | (bytes == '>');
    if constexpr (attribute) special |= (bytes == '"') | (bytes == '\'');
    else special &= (bytes != '\t') & (bytes != '\n');
    std::uint64_t halves[2];
    std::memcpy(halves, &special, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// How many plain bytes rest begins with.
template <bool attribute>
std::size_t PlainRun(std::string_view rest) {
    const std::array<bool, 256>& plain = attribute ? plainInAttribute : plainInText;
    std::size_t run = 0;
    while (rest.size() - run >= sizeof(SixteenBytes) && SixteenPlain<attribute>(rest.data() + run)) run += sizeof(SixteenBytes);
    while (run < rest.size() && plain[static_cast<unsigned char>(rest[run])]) ++run;
    return run;
}

// Writes the character that rest begins with, which is not plain; returns how many bytes of
// rest it stood for.
std::size_t AppendSpecial(std::string& out, std::string_view rest) {
    switch (rest[0]) {
    case '&': out += "&amp;"; return 1;
    case '<': out += "&lt;"; return 1;
    case '>': out += "&gt;"; return 1;
    case '"': out += "&quot;"; return 1;
    case '\'': out += "&apos;"; return 1;
    case '\t':
    case '\n':
    case '\r': AppendCharacterReference(out, static_cast<unsigned char>(rest[0])); return 1;
    default: break;
    }
    const xmlchars::Utf8Sequence sequence = DecodeUtf8(rest);
    if (sequence.valid && IsXmlChar(sequence.codePoint))
        out.append(rest.data(), sequence.length);
    else
        out += xmlchars::replacement;
    return sequence.length;
}

// Escapes so that a parser gives back exactly value: markup characters become entities,
// and characters a parser would normalise (line ends, attribute white space, white space
// of a text that is nothing else) become character references. What XML cannot carry
// becomes U+FFFD. Runs of plain characters are copied at once.
void AppendEscaped(std::string& out, std::string_view value, bool attribute) {
    if (!attribute && std::all_of(value.begin(), value.end(), IsXmlSpace)) {
        for (char ch : value) AppendCharacterReference(out, static_cast<unsigned char>(ch));
        return;
    }
    std::string_view rest = value;
    while (!rest.empty()) {
        const std::size_t run = attribute ? PlainRun<true>(rest) : PlainRun<false>(rest);
        out.append(rest.data(), run);
        rest.remove_prefix(run);
        if (!rest.empty()) rest.remove_prefix(AppendSpecial(out, rest));
    }
}

// Names are written in ASCII, which every XML parser reads alike.
constexpr std::array<bool, 256> NameCharacters(bool start) {
    std::array<bool, 256> allowed{};
    for (int c = 'A'; c <= 'Z'; ++c) allowed[c] = allowed[c + 'a' - 'A'] = true;
    allowed['_'] = allowed[':'] = true;
    if (!start) {
        for (int c = '0'; c <= '9'; ++c) allowed[c] = true;
        allowed['-'] = allowed['.'] = true;
    }
    return allowed;
}
constexpr std::array<bool, 256> nameStartCharacters = NameCharacters(true);
constexpr std::array<bool, 256> nameCharacters = NameCharacters(false);

bool IsNameStartCharacter(char c) { return nameStartCharacters[static_cast<unsigned char>(c)]; }
bool IsNameCharacter(char c) { return nameCharacters[static_cast<unsigned char>(c)]; }

bool IsWritableName(std::string_view name) {
    if (name.empty() || !IsNameStartCharacter(name[0])) return false;
    for (const char c : name.substr(1))
        if (!IsNameCharacter(c)) return false;
    return true;
}

// name with each byte it cannot have where it stands replaced by '_'; "_" for an empty name.
std::string WritableName(std::string_view name) {
    if (name.empty()) return XmlObject::unnamedTag;
    std::string written(name);
    if (!IsNameStartCharacter(written[0])) written[0] = '_';
    std::replace_if(written.begin() + 1, written.end(), [](char c) { return !IsNameCharacter(c); }, '_');
    return written;
}

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
}

// Writes the attributes of an element: each (name, value) pair, with a name that has to be
// changed left out when another attribute is written under the changed name.
template <typename Attributes>
void AppendAttributes(std::string& out, const Attributes& attributes) {
    // Made at the first name that has to be changed: every name written so far or to come.
    std::optional<std::unordered_set<std::string>> written;
    for (const auto& [attr, value] : attributes) {
        if (IsWritableName(attr)) {
            AppendAttribute(out, attr, value);
            continue;
        }
        if (!written) {
            written.emplace();
            for (const auto& attribute : attributes)
                if (IsWritableName(attribute.first)) written->emplace(attribute.first);
        }
        std::string changed = WritableName(attr);
        if (written->insert(changed).second) AppendAttribute(out, changed, value);
    }
}

// The size of an element's start tag up to its end ('>' or "/>") when nothing needs escaping.
template <typename Attributes>
std::size_t StartTagSize(std::string_view name, const Attributes& attributes) {
    constexpr std::size_t attributeMarkup = std::char_traits<char>::length(" =\"\"");
    std::size_t size = 1 + name.size();
    for (const auto& [attr, value] : attributes) size += attributeMarkup + attr.size() + value.size();
    return size;
}

// An empty text with room for what is written when nothing needs escaping, and a quarter more
// for escaping: a buffer a little short would be doubled and copied at the end, while the
// pages of a large buffer that are never written are never provided.
std::string OutputFor(std::size_t estimate) {
    std::string out;
    out.reserve(estimate + estimate / 4);
    return out;
}

// Writes '<', the element's name as it can be written, and its attributes; returns the name
// written.
template <typename Attributes>
std::string_view AppendStartTag(std::string& out, std::string_view name, const Attributes& attributes,
                                std::string& renamed) {
    if (!IsWritableName(name)) renamed = WritableName(name);
    const std::string_view tag = renamed.empty() ? name : std::string_view(renamed);
    out += '<';
    out += tag;
    AppendAttributes(out, attributes);
    return tag;
}

// ---- Reading

// A declaration must open the text; the only encodings it may name are the one the text is
// read in, UTF-8, and its subset US-ASCII. UTF-16 cannot pass through the C strings of the
// host interface, and a text in ISO-8859-1 or another 8-bit encoding is refused rather than
// taken as something the host did not mean: the host interface is UTF-8.
std::string DeclaredEncoding(std::string_view declaration) {
    std::size_t at = declaration.find("encoding");
    while (at != std::string_view::npos && !IsXmlSpace(declaration[at - 1])) at = declaration.find("encoding", at + 1);
    if (at == std::string_view::npos) return "UTF-8";
    std::string_view rest = declaration.substr(at + std::strlen("encoding"));
    const auto skipSpace = [&] { while (!rest.empty() && IsXmlSpace(rest[0])) rest.remove_prefix(1); };
    skipSpace();
    if (rest.empty() || rest[0] != '=') throw InvalidXml("encoding declaration without a value");
    rest.remove_prefix(1);
    skipSpace();
    const std::size_t close = rest.empty() ? std::string_view::npos : rest.find(rest[0], 1);
    if ((rest.empty() || (rest[0] != '"' && rest[0] != '\'')) || close == std::string_view::npos || close == 1)
        throw InvalidXml("encoding declaration without a quoted name");
    return std::string(rest.substr(1, close - 1));
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool IsDeclarationAt(std::string_view text, std::size_t at) {
    return text.substr(at, 5) == "<?xml" && at + 5 < text.size() && (IsXmlSpace(text[at + 5]) || text[at + 5] == '?');
}

void CheckDeclaration(std::string_view text) {
    if (text.starts_with(byteOrderMark)) text.remove_prefix(byteOrderMark.size());
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || !IsDeclarationAt(text, first)) return;
    if (first != 0) throw InvalidXml("XML declaration not at the start");
    const std::size_t end = text.find("?>");
    if (end == std::string_view::npos) throw InvalidXml("XML declaration not closed");
    const std::string encoding = DeclaredEncoding(text.substr(0, end));
    if (EqualsIgnoringCase(encoding, "UTF-8")) return;
    if (!EqualsIgnoringCase(encoding, "US-ASCII")) throw InvalidXml("encoding " + encoding + " is not read (UTF-8 is)");
    if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        throw InvalidXml("a byte beyond US-ASCII in a text declared US-ASCII");
}

// What pugixml, which leaves those alone, cannot be relied on to refuse.
void CheckText(const std::string& xml) {
    const std::size_t bad = xmlchars::FindNonXmlCharacter(xml);
    if (bad != std::string_view::npos)
        throw InvalidXml("not UTF-8 or a character XML does not allow at offset " + std::to_string(bad));
    CheckDeclaration(xml);
}

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (hex && lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// The character of a reference &#digits; or &#xdigits; (digits given without "#").
char32_t ReferencedCharacter(std::string_view digits, std::string_view reference) {
    const bool hex = !digits.empty() && digits[0] == 'x';
    if (hex) digits.remove_prefix(1);
    if (digits.empty()) throw InvalidXml("character reference without digits");
    char32_t value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, hex);
        if (digit < 0) throw InvalidXml("character reference with a stray character");
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        if (value > 0x10FFFF) break;
    }
    if (!IsXmlChar(value)) throw InvalidXml("reference to a character XML does not allow: " + std::string(reference));
    return value;
}

// Appends what the reference at the start of rest stands for and drops it from rest.
void AppendReference(std::string& out, std::string_view& rest) {
    constexpr std::size_t longestShown = 24;
    const std::size_t end = rest.find(';');
    if (end == std::string_view::npos) throw InvalidXml("'&' that begins no reference");
    const std::string_view reference = rest.substr(0, end + 1);
    const std::string_view name = reference.substr(1, end - 1);
    rest.remove_prefix(end + 1);
    if (name.starts_with('#')) return xmlchars::AppendUtf8(out, ReferencedCharacter(name.substr(1), reference.substr(0, longestShown)));
    static constexpr std::pair<std::string_view, char> predefined[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, character] : predefined) {
        if (name == entity) {
            out += character;
            return;
        }
    }
    throw InvalidXml("undefined entity " + std::string(reference.substr(0, longestShown)));
}

// Appends a text or attribute value as the document means it. pugixml is told to leave
// references alone, because it takes any number, NUL included, and a stray '&' as they come.
void AppendWithReferencesRead(std::string& out, std::string_view rest) {
    std::size_t amp = rest.find('&');
    if (amp == std::string_view::npos) {
        out.append(rest);
        return;
    }
    out.reserve(out.size() + rest.size());
    do {
        out.append(rest.data(), amp);
        rest.remove_prefix(amp);
        AppendReference(out, rest);
        amp = rest.find('&');
    } while (amp != std::string_view::npos);
    out.append(rest);
}

std::string ElementName(const char* parsed) {
    return std::strcmp(parsed, XmlObject::unnamedTag) == 0 ? std::string() : std::string(parsed);
}

using Attributes = std::vector<std::pair<std::string, std::string>>;

// XML allows a name once per element; pugixml does not check it. Few attributes are compared
// pairwise, many by sorting, so that a large element costs n log n and not n squared.
bool HasDuplicateName(const Attributes& attributes) {
    constexpr std::size_t comparedPairwise = 16;
    if (attributes.size() <= comparedPairwise) {
        for (std::size_t i = 1; i < attributes.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (attributes[i].first == attributes[j].first) return true;
        return false;
    }
    std::vector<std::string_view> names;
    names.reserve(attributes.size());
    for (const auto& attribute : attributes) names.emplace_back(attribute.first);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

}  // namespace

// Builds elements from pugixml's tree in place, each vector reserved at its size; appends
// parsed attributes directly, since SetAttribute searches for an existing one each time.
struct XmlObjectReader {
    static void Read(XmlObject& element, const pugi::xml_node& node, int depth) {
        if (depth > XmlObject::maxDepth)
            throw InvalidXml("elements nested deeper than " + std::to_string(XmlObject::maxDepth));
        element.name = ElementName(node.name());
        ReadAttributes(element, node);
        ReadContent(element, node, depth);
    }

    static void ReadAttributes(XmlObject& element, const pugi::xml_node& node) {
        std::size_t count = 0;
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) ++count;
        element.attributes.reserve(count);
        for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            std::string& value = element.attributes.emplace_back(attribute.name(), std::string()).second;
            AppendWithReferencesRead(value, attribute.value());
        }
        if (HasDuplicateName(element.attributes)) throw InvalidXml("an attribute given twice in " + element.name);
    }

    static void ReadContent(XmlObject& element, const pugi::xml_node& node, int depth) {
        std::size_t elements = 0;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
            elements += child.type() == pugi::node_element ? 1 : 0;
        element.children.reserve(elements);
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_element: Read(element.children.emplace_back(), child, depth + 1); break;
            case pugi::node_pcdata: AppendWithReferencesRead(element.text, child.value()); break;
            case pugi::node_cdata: element.text += child.value(); break;
            default: break;
            }
        }
    }
};

namespace {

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
    CheckText(xml);
    // References are read afterwards (AppendWithReferencesRead); everything else as pugixml does.
    constexpr unsigned options = pugi::parse_default & ~pugi::parse_escapes;
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed) throw InvalidXml(std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset));
    const pugi::xml_node root = document.document_element();
    if (!root) throw InvalidXml("no root element");
    XmlObjectReader::Read(*this, root, 1);
}

void XmlObject::SetAttribute(std::string_view attr, const char* value) {
    SetAttribute(attr, std::string(value ? value : ""));
}

void XmlObject::SetAttribute(std::string_view attr, std::string value) {
    for (auto& [existing, current] : attributes) {
        if (existing == attr) {
            current = std::move(value);
            return;
        }
    }
    attributes.emplace_back(std::string(attr), std::move(value));
}

std::string XmlObject::GetAttributeValue(std::string_view attr, std::string_view dflt) const {
    for (const auto& [existing, value] : attributes)
        if (existing == attr) return value;
    return std::string(dflt);
}

bool XmlObject::HasAttribute(std::string_view attr) const {
    return std::any_of(attributes.begin(), attributes.end(),
                       [&](const auto& entry) { return entry.first == attr; });
}

void XmlObject::AddObject(const XmlObject& child) { children.push_back(child); }

void XmlObject::AddObject(XmlObject&& child) { children.push_back(std::move(child)); }

void XmlObject::ReserveAttributes(std::size_t count) { attributes.reserve(count); }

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
    property.ReserveAttributes(4);
    property.SetAttribute(xmldef::name, name);
    property.SetAttribute(xmldef::caption, caption);
    property.SetAttribute(xmldef::value, value);
    property.SetAttribute(xmldef::techDetail, techDetail ? "1" : "0");
    children.push_back(std::move(property));
}

std::string XmlObject::GetXmlString() const {
    std::string out = OutputFor(WrittenSizeEstimate());
    AppendXml(out);
    return out;
}

// The size written when nothing needs escaping, so that a large text is not copied at each
// growth of its buffer.
std::size_t XmlObject::WrittenSizeEstimate() const {
    constexpr std::size_t endTag = std::char_traits<char>::length("></>");
    std::size_t size = StartTagSize(name, attributes) + endTag + name.size() + text.size();
    for (const XmlObject& child : children) size += child.WrittenSizeEstimate();
    return size;
}

void XmlObject::AppendXml(std::string& out) const {
    std::string renamed;
    const std::string_view tag = AppendStartTag(out, name, attributes, renamed);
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

std::string XmlObject::EmptyElementXml(std::string_view name, std::initializer_list<AttributeView> attributes) {
    std::string out = OutputFor(StartTagSize(name, attributes) + std::char_traits<char>::length("/>"));
    std::string renamed;
    AppendStartTag(out, name, attributes, renamed);
    out += "/>";
    return out;
}
