#pragma once
// UTF-8 and the characters XML 1.0 allows in a document: what the XML reader refuses and what
// the XML writer replaces.

#include <cstddef>
#include <string>
#include <string_view>

namespace xmlchars {

// U+FFFD REPLACEMENT CHARACTER in UTF-8: written in place of what XML cannot carry.
inline constexpr std::string_view replacement = "\xef\xbf\xbd";

// #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]
constexpr bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// One UTF-8 sequence at the start of a text. A sequence that is not UTF-8 (a stray byte, an
// overlong form, a surrogate, beyond U+10FFFF or cut short) has valid false and the length of its
// longest part that could have begun a sequence, at least 1, so that each such part is replaced
// by one U+FFFD.
struct Utf8Sequence {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Sequence DecodeUtf8(std::string_view text);

void AppendUtf8(std::string& out, char32_t codePoint);

// Offset of the first sequence in text that is not UTF-8 or is a character XML does not allow,
// or npos.
std::size_t FindNonXmlCharacter(std::string_view text);

}  // namespace xmlchars
