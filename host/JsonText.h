#pragma once
// JSON text for the host's machine-readable output. Any bytes can be carried: a byte sequence
// that is not UTF-8 becomes U+FFFD, so that every line is valid JSON in UTF-8.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace host {

class JsonText {
public:
    // text as a JSON string, with its quotes.
    static std::string Quote(std::string_view text);
    // An object of string members, in the order given, on one line.
    static std::string Object(std::initializer_list<std::pair<const char*, std::string>> members);
};

}  // namespace host
