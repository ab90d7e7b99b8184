/*
 * Builds JSON strings and flat objects from arbitrary bytes. Quote walks the text one UTF-8
 * sequence at a time, with Utf8Length deciding what is copied whole and what is replaced, and
 * Object quotes both names and values through it.
 */
#include "host/JsonText.h"

#include <cstdio>

namespace host {

namespace {

// The length of the well-formed UTF-8 sequence at the start of text (overlong forms, surrogates
// and code points beyond U+10FFFF are not), 0 when there is none.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto continuation = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    // text must hold at least one byte; Quote calls this only while i is below the size.
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        // E0 9F BF, for example, would stand for U+07FF, which fits in two bytes.
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;   // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;   // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string JsonText::Quote(std::string_view text) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8Length(text.substr(i));
        if (length == 0) {
            quoted += "\\ufffd";
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            quoted += escape;
        } else {
            quoted.append(text.substr(i, length));
        }
        i += length;
    }
    return quoted + "\"";
}

std::string JsonText::Object(std::initializer_list<std::pair<const char*, std::string>> members) {
    std::string object = "{";
    for (const auto& [name, value] : members) {
        // Longer than the opening brace means that a member is already there.
        if (object.size() > 1) object += ",";
        object += Quote(name) + ":" + Quote(value);
    }
    return object + "}";
}

}  // namespace host
