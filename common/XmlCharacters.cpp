#include "common/XmlCharacters.h"

#include <cstdint>
#include <cstring>

namespace xmlchars {

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The bytes a sequence may continue with after its lead byte: narrower than 80..BF for the lead
// bytes whose full range would allow overlong forms, surrogates or code points beyond U+10FFFF.
struct SecondByteRange {
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

SecondByteRange SecondBytes(unsigned char lead) {
    switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {};
    }
}

}  // namespace

Utf8Sequence DecodeUtf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return {};  // a continuation byte, C0, C1 or F5..FF: never the start of a sequence
    }
    const SecondByteRange second = SecondBytes(lead);
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= text.size()) return {0, i, false};
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool fits = i == 1 ? byte >= second.low && byte <= second.high : IsContinuation(byte);
        if (!fits) return {0, i, false};
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return {codePoint, length, true};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

// Whether the eight bytes at text are all printable ASCII (0x20 to 0x7f): no byte with its
// high bit set, and none that is below 0x20 (subtracting 0x20 from such a byte borrows into its
// high bit; a borrow only ever follows a byte that was below already).
bool EightPrintableAscii(const char* text) {
    constexpr std::uint64_t highBits = 0x8080808080808080;
    constexpr std::uint64_t spaces = 0x2020202020202020;
    std::uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return ((word | ((word - spaces) & ~word)) & highBits) == 0;
}

}  // namespace

std::size_t FindNonXmlCharacter(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (text.size() - offset >= 8 && EightPrintableAscii(text.data() + offset)) {
            offset += 8;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[offset]);
        if ((byte >= 0x20 && byte < 0x80) || byte == '\t' || byte == '\n' || byte == '\r') {
            ++offset;  // the common cases, at once
            continue;
        }
        const Utf8Sequence sequence = DecodeUtf8(text.substr(offset));
        if (!sequence.valid || !IsXmlChar(sequence.codePoint)) return offset;
        offset += sequence.length;
    }
    return std::string_view::npos;
}

}  // namespace xmlchars
