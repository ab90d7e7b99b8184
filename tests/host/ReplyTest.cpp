// A reply of the component: printed indented, and judged for the exit status.
#include <gtest/gtest.h>

#include <string>

#include "host/Reply.h"

namespace {

using host::Reply;

// Checks what a Reply makes of the text it is constructed with: a verdict for the exit status, the
// error key, an indented form and a description of what is wrong with it. The verdict needs the
// command's name as well, since an empty reply is fine for some commands and a failure for others.
// Null, empty and malformed text are separate cases throughout.
TEST(HostReplyTest, VerdictFollowsTheReplyAndTheCommandItAnswers) {
    using host::Verdict;
    struct Case {
        const char* command;
        const char* reply;
        Verdict verdict;
    };
    // The root element decides: an error child does not spoil a result that passed, while a root
    // error fails. Canceled and blocked count as unfinished, neither success nor failure. For
    // empty replies the command's name is compared without regard to case but as a whole, so
    // "DIAGRUNBEGIN" succeeds and "diagRunEnd2" does not.
    const Case cases[] = {
        {"getDiagVersion", "<diagVersion>8.7.0.3946A</diagVersion>", Verdict::success},
        {"runTest", "<testResult device=\"kb\" test=\"led\" currentState=\"passed\"/>", Verdict::success},
        {"runDiagnosis", "<diagOutput type=\"diagnosisResult\" currentState=\"unavailable\"/>", Verdict::success},
        {"runTest", "<testResult currentState=\"passed\"><error errorCode=\"1\"/></testResult>", Verdict::success},
        {"id", "<warning key=\"w\"/>", Verdict::success},
        {"bogus", "<error errorCode=\"12\" key=\"Invalid Command\" subject=\"bogus\">Invalid Command</error>",
         Verdict::failure},
        {"runTest", "<testResult device=\"kb\" test=\"led\" currentState=\"failed\"><error/></testResult>",
         Verdict::failure},
        {"runDiagnosis", "<diagOutput type=\"diagnosisResult\" currentState=\"failed\"/>", Verdict::failure},
        {"runTest", "<testResult device=\"kb\" test=\"led\" currentState=\"canceled\"/>", Verdict::unfinished},
        {"runTest", "<testResult device=\"kb\" test=\"led\" currentState=\"blocked\"/>", Verdict::unfinished},
        {"runTest", "not xml", Verdict::failure},
        {"runTest", nullptr, Verdict::failure},
        // Empty: by design for three commands, a fault for any other.
        {"deviceAction", "", Verdict::success},
        {"DIAGRUNBEGIN", "", Verdict::success},
        {"diagRunEnd", "", Verdict::success},
        {"runTest", "", Verdict::failure},
        {"getDiagVersion", "", Verdict::failure},
        {"diagRunEnd2", "", Verdict::failure},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reply(c.reply).Judge(c.command), c.verdict) << c.command << ": " << (c.reply ? c.reply : "(null)");
    }
}

TEST(HostReplyTest, ErrorKeyIsTheErrorsOwnOrTheFailedResults) {
    EXPECT_EQ(Reply("<error key=\"Invalid Command\"/>").ErrorKey(), "Invalid Command");
    // The output element stands first, so the error has to be found by name and not as the first
    // child.
    EXPECT_EQ(Reply("<testResult currentState=\"failed\"><output/><error key=\"Device not found\"/></testResult>")
                  .ErrorKey(),
              "Device not found");
    EXPECT_EQ(Reply("<testResult currentState=\"passed\"/>").ErrorKey(), "");
}

TEST(HostReplyTest, PrettyIndentsXmlAndKeepsAnythingElseAsItCame) {
    EXPECT_EQ(Reply("<a x=\"1\"><b>text</b><c/></a>").Pretty(), "<a x=\"1\">\n  <b>text</b>\n  <c />\n</a>\n");
    EXPECT_EQ(Reply("<diagVersion>8.7.0.3946A</diagVersion>").Pretty(), "<diagVersion>8.7.0.3946A</diagVersion>\n");
    // Malformed text is kept as it came and only gets a final newline; empty text does not get
    // even that.
    EXPECT_EQ(Reply("<a>").Pretty(), "<a>\n");
    // A search that starts and ends at position 0 tests the beginning only, leaving the parser's
    // own wording after the colon open.
    EXPECT_EQ(Reply("<a>").Fault().rfind("not well-formed XML: ", 0), 0u);
    EXPECT_EQ(Reply("").Pretty(), "");
    // Empty text has no fault here, although Judge fails it for most commands; a null reply does
    // have one.
    EXPECT_EQ(Reply("").Fault(), "");
    EXPECT_EQ(Reply(nullptr).Fault(), "no reply");
}

}  // namespace
