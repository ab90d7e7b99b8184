#include "common/FormatArguments.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view flags = "-+ #0'I";
constexpr std::string_view lengths = "hljztL";

// A width or precision that any format may have: a translation may set one up to this, or up to
// what its original has, and so can make a text only a little longer than the original makes it.
constexpr std::size_t allowedWidth = 64;

// One argument: its length modifier and the class of its conversion ('i' for the integers,
// 'c', 's', 'p', 'f' for the floating kinds), with the width and precision the format writes for
// it (0 when none, saturated far beyond any allowed one).
struct Argument {
    std::string type;
    std::size_t width = 0;
    std::size_t precision = 0;
};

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
    const auto WidthOrPrecision = [&] {
        std::size_t written = 0;
        if (at < format.size() && format[at] == '*') {
            arguments.push_back({"i"});
            ++at;
        }
        for (; at < format.size() && format[at] >= '0' && format[at] <= '9'; ++at)
            written = std::min<std::size_t>(written * 10 + static_cast<std::size_t>(format[at] - '0'), 1000000);
        return written;
    };
    while ((at = format.find('%', at)) != std::string_view::npos) {
        ++at;
        if (at < format.size() && format[at] == '%') {
            ++at;
            continue;
        }
        while (at < format.size() && flags.find(format[at]) != std::string_view::npos) ++at;
        const std::size_t width = WidthOrPrecision();
        std::size_t precision = 0;
        if (at < format.size() && format[at] == '.') {
            ++at;
            precision = WidthOrPrecision();
        }
        const std::size_t lengthStart = at;
        while (at < format.size() && lengths.find(format[at]) != std::string_view::npos) ++at;
        const std::string_view length = format.substr(lengthStart, at - lengthStart);
        if (at == format.size()) return std::nullopt;
        const std::optional<char> kind = ConversionClass(format[at++]);
        if (!kind || !Fits(length, *kind)) return std::nullopt;  // also %n, and %1$s at its '$'
        arguments.push_back({std::string(*kind == 'f' && length == "l" ? "" : length) + *kind, width, precision});
    }
    return arguments;
}

bool Within(std::size_t candidate, std::size_t original) { return candidate <= std::max(original, allowedWidth); }

}  // namespace

bool SameFormatArguments(std::string_view format, std::string_view candidate) {
    const std::optional<std::vector<Argument>> wanted = Arguments(format);
    const std::optional<std::vector<Argument>> given = Arguments(candidate);
    if (!wanted || !given || given->size() != wanted->size()) return false;
    for (std::size_t i = 0; i < wanted->size(); ++i) {
        const Argument& original = (*wanted)[i];
        const Argument& translated = (*given)[i];
        if (translated.type != original.type || !Within(translated.width, original.width) ||
            !Within(translated.precision, original.precision))
            return false;
    }
    return true;
}
