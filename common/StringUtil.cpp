#include "common/StringUtil.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ASCII only, so that the result does not depend on the process's locale.
unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Sign(int value) { return (value > 0) - (value < 0); }

// The character at i, or NUL past the end.
unsigned char At(std::string_view s, std::size_t i) {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
}

std::size_t DigitRunEnd(const std::string& s, std::size_t begin) {
    std::size_t end = begin;
    while (end < s.size() && IsDigit(s[end])) ++end;
    return end;
}

// Stops at end, so a run of zeros only becomes empty: 0 and 000 are equal, and both come before 1.
std::size_t SkipZeros(const std::string& s, std::size_t begin, std::size_t end) {
    while (begin < end && s[begin] == '0') ++begin;
    return begin;
}

// Compares the digit runs a[aBegin, aEnd) and b[bBegin, bEnd) by value, whatever their length:
// without leading zeros the longer run is the larger number, equal lengths compare digit-wise.
int CompareDigitRuns(const std::string& a, std::size_t aBegin, std::size_t aEnd,
                     const std::string& b, std::size_t bBegin, std::size_t bEnd) {
    aBegin = SkipZeros(a, aBegin, aEnd);
    bBegin = SkipZeros(b, bBegin, bEnd);
    const std::size_t aLength = aEnd - aBegin;
    const std::size_t bLength = bEnd - bBegin;
    // Nothing is converted to a number, so no run can overflow. 007 against 10 leaves lengths 1
    // and 2, giving -1.
    if (aLength != bLength) return aLength < bLength ? -1 : 1;
    return Sign(a.compare(aBegin, aLength, b, bBegin, bLength));
}

}  // namespace

std::string vstrprintf(const char* format, va_list args) {
    va_list sizing;
    // The measuring pass uses up its argument list, so it gets a copy and args stays fresh for the
    // real pass.
    va_copy(sizing, args);
    const int length = std::vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    // A negative length reports a formatting error, which gives an empty string just as empty
    // output does.
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length));
        // The extra byte is for the final NUL, which lands on the string's own terminator.
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    return text;
}

std::string strprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = vstrprintf(format, args);
    va_end(args);
    return text;
}

char* stringdup(const char* text) {
    if (text == nullptr) return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}

int atoi_clamped(const std::string& text) {
    // Text that does not start with a number gives 0; with a 64-bit long, 3000000000 is read whole
    // and then clamped to 2147483647.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

int compare_nocase(std::string_view a, std::string_view b, int n) {
    const std::size_t limit = n > 0 ? static_cast<std::size_t>(n) : 0;
    for (std::size_t i = 0; i < limit; ++i) {
        const unsigned char ca = LowerAscii(At(a, i));
        const unsigned char cb = LowerAscii(At(b, i));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
    return 0;
}

int strnumcmp(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t aEnd = DigitRunEnd(a, i);
            const std::size_t bEnd = DigitRunEnd(b, j);
            if (const int order = CompareDigitRuns(a, i, aEnd, b, j, bEnd)) return order;
            // Each index moves by its own run, since equal values may differ in length: after a007
            // and a7 they are 4 and 2.
            i = aEnd;
            j = bEnd;
            continue;
        }
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    // The string with characters left is the greater: kb sorts before kb2.
    if (aLeft != bLeft) return aLeft ? 1 : -1;
    // Equal in value but spelt differently ("a01", "a1"): order them plainly, so that only
    // equal strings compare equal.
    return Sign(a.compare(b));
}
