#include "framework/TestOutput.h"

#include <cstdio>

// As a stream writes it by default: six significant digits, the shorter of fixed and exponent.
TestOutput& TestOutput::operator<<(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return *this << std::string_view(text);
}
