#include "common/FormatArguments.h"

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view flags = "-+ #0'I";
constexpr std::string_view lengths = "hljztL";

// One argument: its length modifier and the class of its conversion ('i' for the integers,
// 'c', 's', 'p', 'f' for the floating kinds).
using Argument = std::string;

std::optional<char> ConversionClass(char conversion) {
    switch (conversion) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': return 'i';
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': return 'f';
        case 'c': case 's': case 'p': return conversion;
        default: return std::nullopt;
    }
}

// Length modifiers that go with each class; "%lf" is a plain double.
bool Fits(std::string_view length, char kind) {
    if (length.empty()) return true;
    switch (kind) {
        case 'i': return length == "hh" || length == "h" || length == "l" || length == "ll" || length == "j" ||
                         length == "z" || length == "t";
        case 'f': return length == "l" || length == "L";
        case 'c': case 's': return length == "l";
        default: return false;
    }
}

// The arguments the format takes, in order; none when it is not a format known here.
std::optional<std::vector<Argument>> Arguments(std::string_view format) {
    std::vector<Argument> arguments;
    std::size_t at = 0;
    const auto Digits = [&] {
        while (at < format.size() && format[at] >= '0' && format[at] <= '9') ++at;
    };
    const auto WidthOrPrecision = [&] {
        if (at < format.size() && format[at] == '*') {
            arguments.push_back("i");
            ++at;
        } else {
            Digits();
        }
    };
    while ((at = format.find('%', at)) != std::string_view::npos) {
        ++at;
        if (at < format.size() && format[at] == '%') {
            ++at;
            continue;
        }
        while (at < format.size() && flags.find(format[at]) != std::string_view::npos) ++at;
        WidthOrPrecision();
        if (at < format.size() && format[at] == '.') {
            ++at;
            WidthOrPrecision();
        }
        const std::size_t lengthStart = at;
        while (at < format.size() && lengths.find(format[at]) != std::string_view::npos) ++at;
        const std::string_view length = format.substr(lengthStart, at - lengthStart);
        if (at == format.size()) return std::nullopt;
        const std::optional<char> kind = ConversionClass(format[at++]);
        if (!kind || !Fits(length, *kind)) return std::nullopt;  // also %n, and %1$s at its '$'
        arguments.push_back(std::string(*kind == 'f' && length == "l" ? "" : length) + *kind);
    }
    return arguments;
}

}  // namespace

bool SameFormatArguments(std::string_view format, std::string_view candidate) {
    const std::optional<std::vector<Argument>> wanted = Arguments(format);
    return wanted && Arguments(candidate) == wanted;
}
