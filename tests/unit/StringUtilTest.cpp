/*
 * Checks the string helpers, mostly through tables whose rows become separate tests. The two
 * comparison functions run each row in both argument orders and are judged by sign alone, so a row
 * states one direction and the mirrored one follows from it. The remaining tests cover formatting,
 * duplicating a C string and reading an int that stops at the limits of its type.
 */
#include "common/StringUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reduces a comparison result to -1, 0 or 1, since only its sign carries meaning: 7 becomes 1 - 0
// = 1, and -7 becomes 0 - 1 = -1.
int Sign(int value) { return (value > 0) - (value < 0); }

struct OrderCase {
    std::string a;
    std::string b;
    int sign;
};

// Forty nines and the next number up, a one with forty zeros. Neither fits a 64-bit integer, so
// the two can't be ordered by converting them, and a plain character comparison would put the
// nines last.
const std::string forty(40, '9');
const std::string fortyOne = "1" + std::string(40, '0');

class StrnumcmpTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(StrnumcmpTest, OrdersDigitRunsByValue) {
    const OrderCase& c = GetParam();
    EXPECT_EQ(Sign(strnumcmp(c.a, c.b)), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
    // Swapping the arguments must flip the sign; std::sort relies on that consistency.
    EXPECT_EQ(Sign(strnumcmp(c.b, c.a)), -c.sign) << '"' << c.b << "\" vs \"" << c.a << '"';
}

// Digit runs count as numbers, so "kb2" precedes "kb10". Leading zeros matter only as a last
// resort: "a01" precedes "a1", but in the row with "kb00" the later 'b' against 'a' decides first
// and gives 1. Bytes compare as unsigned: 0xE9 is 233 and follows 'z' at 122.
INSTANTIATE_TEST_SUITE_P(
    Cases, StrnumcmpTest,
    ::testing::Values(OrderCase{"kb2", "kb10", -1}, OrderCase{"keyboard0", "keyboard1", -1},
                      OrderCase{"a", "a0", -1}, OrderCase{"kb10", "kb1", 1}, OrderCase{"kb10", "kb10", 0},
                      OrderCase{"", "", 0}, OrderCase{"", "a", -1}, OrderCase{"", "0", -1},
                      OrderCase{"a10b2", "a10b10", -1}, OrderCase{"kb9x", "kb10a", -1},
                      OrderCase{"x0002", "x10", -1}, OrderCase{"2", "10", -1}, OrderCase{"1", "a", -1},
                      OrderCase{"kb" + forty, "kb" + fortyOne, -1},
                      OrderCase{"kb" + forty + "a", "kb" + forty + "b", -1},
                      OrderCase{"kb00" + forty + "b", "kb" + forty + "a", 1},
                      OrderCase{"kb" + fortyOne, "kb" + fortyOne, 0}, OrderCase{"a01", "a1", -1},
                      OrderCase{"a\xe9", "az", 1}, OrderCase{"Kb", "kb", -1}));

TEST(StrnumcmpOrder, SortsDeviceNamesNaturally) {
    std::vector<std::string> names = {"kb10", "kb2", "keyboard1", "kb1", "keyboard0", "kb", "kb2a", "keyboard10"};
    // The predicate must be false for equal names, hence < 0 and not <= 0; std::sort needs a
    // strict ordering.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return strnumcmp(a, b) < 0; });
    const std::vector<std::string> expected = {"kb", "kb1", "kb2", "kb2a", "kb10", "keyboard0", "keyboard1", "keyboard10"};
    EXPECT_EQ(names, expected);
}

struct NocaseCase {
    std::string a;
    std::string b;
    int n;
    int sign;
};

class CompareNocaseTest : public ::testing::TestWithParam<NocaseCase> {};

TEST_P(CompareNocaseTest, ComparesLikeStrncasecmp) {
    const NocaseCase& c = GetParam();
    EXPECT_EQ(Sign(compare_nocase(c.a, c.b, c.n)), c.sign) << '"' << c.a << "\" vs \"" << c.b << "\" n=" << c.n;
    EXPECT_EQ(Sign(compare_nocase(c.b, c.a, c.n)), -c.sign);
}

// Larger than the length of the strings in the table, so the end of a string and not the count
// stops the comparison.
constexpr int everything = 2147483637;

// The count limits what is looked at: "abc" and "abd" are equal for 2 characters, and a count of 0
// or -5 compares nothing. "[" (91) sorts before "A" because letters are folded to lower case,
// where 'a' is 97; folding to upper case (65) would reverse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompareNocaseTest,
    ::testing::Values(NocaseCase{"ABC", "abc", everything, 0}, NocaseCase{"abc", "abd", everything, -1},
                      NocaseCase{"abc", "ab", everything, 1}, NocaseCase{"abc", "abd", 2, 0},
                      NocaseCase{"abc", "xyz", 0, 0}, NocaseCase{"abc", "xyz", -5, 0},
                      NocaseCase{"", "", everything, 0}, NocaseCase{"", "a", everything, -1},
                      NocaseCase{"Keyboard", "KEYBOARD1", 8, 0}, NocaseCase{"Keyboard", "KEYBOARD1", 9, -1},
                      NocaseCase{"[", "A", everything, -1}, NocaseCase{"\xe9", "a", everything, 1},
                      NocaseCase{"runTest", "RUNTEST", everything, 0}));

TEST(Strprintf, FormatsOutputOfAnyLength) {
    const std::string longText(100000, 'x');
    // "%05.1f" rounds 3.14159 to 3.1 and pads it with zeros to five characters, giving 003.1.
    const std::string result = strprintf("<%s|%d|%05.1f>", longText.c_str(), -42, 3.14159);
    EXPECT_EQ(result, "<" + longText + "|-42|003.1>");
}

TEST(Strprintf, EmptyFormatGivesEmptyText) {
    EXPECT_EQ(strprintf("%s", ""), "");
}

TEST(Stringdup, CopiesIntoNewStorage) {
    const char* original = "Tastatur ✓";
    // unique_ptr<char[]> releases with delete[], so stringdup has to allocate with new[].
    const std::unique_ptr<char[]> copy(stringdup(original));
    ASSERT_NE(copy.get(), nullptr);
    EXPECT_NE(copy.get(), original);
    EXPECT_STREQ(copy.get(), original);
    // An empty string still gets storage for its terminating zero; null comes back for null input.
    const std::unique_ptr<char[]> empty(stringdup(""));
    ASSERT_NE(empty.get(), nullptr);
    EXPECT_STREQ(empty.get(), "");
}

TEST(Stringdup, NullGivesNull) { EXPECT_EQ(stringdup(nullptr), nullptr); }

struct IntCase {
    std::string text;
    int value;
};

class AtoiClampedTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(AtoiClampedTest, ReadsLeadingNumberAndClampsToIntRange) {
    EXPECT_EQ(atoi_clamped(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Leading space and a plus sign are accepted, and reading stops at the first other character, so "
// +12x" gives 12. The values one past either limit clamp, and the long runs of nines show that
// clamping also holds beyond 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtoiClampedTest,
    ::testing::Values(IntCase{"42", 42}, IntCase{"-7", -7}, IntCase{" +12x", 12}, IntCase{"x1", 0},
                      IntCase{"", 0}, IntCase{"2147483647", INT_MAX}, IntCase{"2147483648", INT_MAX},
                      IntCase{"-2147483648", INT_MIN}, IntCase{"-2147483649", INT_MIN},
                      IntCase{"99999999999999999999999", INT_MAX}, IntCase{"-99999999999999999999999", INT_MIN}));

}  // namespace
