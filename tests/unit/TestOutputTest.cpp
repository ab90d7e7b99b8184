/*
 * Feeds the same values in the same order to a TestOutput and a std::ostringstream and compares
 * the texts, then checks that clearing drops old text but leaves the object usable.
 */
#include "framework/TestOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

// Whatever a test writes reads as a stream in the classic locale would have written it.
TEST(TestOutput, WritesAsAStreamWould) {
    TestOutput output;
    std::ostringstream stream;
    const std::string text = "try ";
    const auto both = [&](const auto& value) {
        output << value;
        stream << value;
    };
    both(text);
    both(3);
    both(' ');
    both("key ");
    both(std::int64_t{-9000000000});
    both(' ');
    both(true);
    both(false);
    // Adding 0 promotes the std::uint8_t to int, so both sides print the digit 7 and not the
    // character with code 7.
    both(std::uint8_t{7} + 0);
    both(' ');
    for (const double value : {0.5, 1e-7, 123456789.0, 2.0, -0.25}) {
        both(value);
        both(';');
    }
    EXPECT_EQ(output.str(), stream.str());
}

TEST(TestOutput, ClearLeavesNothing) {
    TestOutput output;
    output << "before" << 1;
    output.clear();
    output << "after";
    EXPECT_EQ(output.str(), "after");
}
