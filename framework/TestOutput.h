#pragma once
// What a test writes to its output during a run, collected as text: written with << like a
// stream (texts, characters, numbers as a stream writes them in the classic locale), without the
// locale set-up a stream costs each test object.

#include <concepts>
#include <string>
#include <string_view>

class TestOutput {
public:
    TestOutput& operator<<(std::string_view text) {
        collected.append(text);
        return *this;
    }
    TestOutput& operator<<(const char* text) { return *this << std::string_view(text ? text : ""); }
    TestOutput& operator<<(char c) {
        collected += c;
        return *this;
    }
    TestOutput& operator<<(bool value) { return *this << (value ? '1' : '0'); }
    template <std::integral Number>
        requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
    TestOutput& operator<<(Number value) {
        collected += std::to_string(value);
        return *this;
    }
    TestOutput& operator<<(double value);

    const std::string& str() const { return collected; }
    void clear() { collected.clear(); }

private:
    std::string collected;
};
