#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

// printf into a string of the length the text needs.
std::string strprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vstrprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// A copy allocated with new[] (the caller releases it with delete[]); null gives null.
char* stringdup(const char* text);

// atoi without its undefined overflow: out-of-range values clamp to the int range.
int atoi_clamped(const std::string& text);

// 0 when the first n characters of a and b are equal ignoring letter case, else the sign of
// the comparison; shorter strings compare as if padded with NULs.
int compare_nocase(std::string_view a, std::string_view b, int n);

// Compares a and b character by character, except that runs of decimal digits compare by
// their value (kb2 before kb10); returns <0, 0 or >0.
int strnumcmp(const std::string& a, const std::string& b);
