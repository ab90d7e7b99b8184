/*
 * Runs SameFormatArguments over a table of printf-style format pairs and compares its answer with
 * the expected one. Each row of the table becomes a test of its own, so one wrong pair fails alone
 * and the others still run. The two strings of a row have different roles: the first is the
 * original, which sets the largest width and precision the second may use.
 */
#include "common/FormatArguments.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char* format;
    const char* candidate;
    // Not plain text equality: "%n" with itself expects false, while "%d of %u" and "%+5i von %#x"
    // expect true, as flags, width and signedness do not count.
    bool same;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FormatCase;
// without it a failure would show the struct's raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << '"' << c.format << "\" / \"" << c.candidate << '"'; }

class FormatArgumentsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatArgumentsTest, MatchOnlyWhenTheyTakeTheSameArguments) {
    EXPECT_EQ(SameFormatArguments(GetParam().format, GetParam().candidate), GetParam().same);
}

// gtest numbers the cases by position, so a row inserted in the middle renames the later ones.
INSTANTIATE_TEST_SUITE_P(
    Formats, FormatArgumentsTest,
    ::testing::Values(
        // The same arguments, however written around them.
        FormatCase{"Device Diagnosis for %s", "Gerätediagnose für %s", true},
        FormatCase{"%s", "%-12.4s", true}, FormatCase{"%d of %u", "%+5i von %#x", true},
        FormatCase{"%s: 100%%", "%% %s", true}, FormatCase{"%f", "%lf", true}, FormatCase{"%ld", "%lx", true},
        FormatCase{"%*d", "%*x", true}, FormatCase{"%.*s", "%-.*s", true}, FormatCase{"no arguments", "keine", true},
        FormatCase{"%zu %lld %hhd %Lg %p %lc %ls", "%zx %lli %hhx %Le %p %lc %ls", true},
        // Other arguments.
        FormatCase{"%s", "%s%s", false}, FormatCase{"%s", "", false}, FormatCase{"%s", "%d", false},
        FormatCase{"%s %d", "%d %s", false}, FormatCase{"%d", "%ld", false}, FormatCase{"%d", "%*d", false},
        FormatCase{"%f", "%Lf", false}, FormatCase{"%s", "%ls", false}, FormatCase{"%s", "%%s", false},
        FormatCase{"%s", "%c", false}, FormatCase{"%s", "%p", false},
        // Never a match: writing through an argument, numbered arguments, unknown conversions,
        // a lone % at the end.
        FormatCase{"%s", "%n", false}, FormatCase{"%s", "%s%n", false}, FormatCase{"%n", "%n", false},
        FormatCase{"%s", "%1$s", false}, FormatCase{"%1$s", "%1$s", false}, FormatCase{"%s", "%s %", false},
        FormatCase{"%", "%", false}, FormatCase{"%s", "%qs", false}, FormatCase{"%s", "%hs", false},
        FormatCase{"%d", "%Ld", false}, FormatCase{"%s", "%m%s", false}, FormatCase{"%d", "%y", false},
        // Widths and precisions: up to 64, or up to the original's, never more, however many
        // digits say it.
        FormatCase{"Device Diagnosis for %s", "%64s", true}, FormatCase{"%s", "%.64s", true},
        FormatCase{"%200s", "%-200s", true}, FormatCase{"%.3f", "%10.64f", true},
        FormatCase{"Device Diagnosis for %s", "%100000000s", false}, FormatCase{"%s", "%65s", false},
        FormatCase{"%s", "%.65s", false}, FormatCase{"%200s", "%201s", false}, FormatCase{"%f", "%.1000f", false},
        FormatCase{"%d", "%0099999999999999999999999999d", false}, FormatCase{"%*d", "%*100000d", false}));

}  // namespace
