// The component's non-prompt events, one readable line each.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/ConsoleOutput.h"
#include "host/EventPrinter.h"

namespace {

using host::EventPrinter;

// Checks how EventPrinter turns one event's XML into one line of text, and whether that line
// reaches the console. Describe is static and needs no printer, so a table of inputs covers the
// wording. Print goes through a ConsoleOutput wrapped round a string stream, which lets the quiet
// switch be checked on the exact output.
TEST(HostEventPrinterTest, DescribesEachKindOfEvent) {
    struct Case {
        const char* xml;
        const char* line;
    };
    // A part that is missing or empty takes its separator with it: an empty description drops the
    // ": " and a bare diagUpdate leaves just "[progress]". A line break in a description becomes a
    // space, so the event stays on one line. Elements of other names are listed with attributes
    // and text.
    const Case cases[] = {
        {"<diagEvent component=\"libkestrin.so\" caption=\"Device Discovery Started\" description=\"\"/>",
         "[event] Device Discovery Started"},
        {"<diagEvent caption=\"Test Started\" description=\"Keyboard - LED Test\"/>",
         "[event] Test Started: Keyboard - LED Test"},
        {"<diagEvent caption=\"Test Prompts User\" description=\"kb - led;line one\nline two\"/>",
         "[event] Test Prompts User: kb - led;line one line two"},
        {"<diagUpdate device=\"keyboard0\" test=\"ledTest\" percentComplete=\"100\" currentState=\"passed\" "
         "loop=\"0\" recordNum=\"0\" OperationCaption=\"\"/>",
         "[progress] keyboard0/ledTest 100% passed"},
        {"<diagUpdate device=\"keyboard0\" test=\"ledTest\" percentComplete=\"40\" currentState=\"running\" "
         "OperationCaption=\"Checking Num Lock\"/>",
         "[progress] keyboard0/ledTest 40% running - Checking Num Lock"},
        {"<diagUpdate device=\"keyboard0\" percentComplete=\"50\"/>", "[progress] keyboard0 50%"},
        {"<diagUpdate device=\"keyboard0\" name=\"X server\" resourceState=\"Initializing\"/>",
         "[progress] keyboard0/X server Initializing"},
        {"<diagUpdate/>", "[progress]"},
        {"<somethingElse a=\"1\" b=\"two\">some text</somethingElse>", "[somethingElse] a=\"1\" b=\"two\" some text"},
        {"<bare/>", "[bare]"},
        {"not xml <", "[event] (not XML) not xml <"},
        {"", "[event] (not XML) "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EventPrinter::Describe(c.xml), c.line) << c.xml;
    }
}

TEST(HostEventPrinterTest, PrintsLinesUnlessQuiet) {
    const char* const event = "<diagEvent caption=\"Building Catalog\" description=\"\"/>";
    for (const bool quiet : {false, true}) {
        std::ostringstream out;
        host::ConsoleOutput console(out);
        EventPrinter printer(console, quiet);
        printer.Print(event);
        printer.Print(event);
        // The same event printed twice gives two lines, so repeats are not merged, and each line
        // ends with a newline.
        EXPECT_EQ(out.str(), quiet ? "" : "[event] Building Catalog\n[event] Building Catalog\n");
    }
}

}  // namespace
