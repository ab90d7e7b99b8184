// A reply of the component: printed indented, and judged for the exit status.
#include <gtest/gtest.h>

#include <string>

#include "host/Reply.h"

namespace {

using host::Reply;

TEST(HostReplyTest, FailureIsAnErrorAFailedResultOrNoXml) {
    struct Case {
        const char* reply;
        bool failed;
    };
    const Case cases[] = {
        {"<diagVersion>8.7.0.3946A</diagVersion>", false},
        {"<testResult device=\"kb\" test=\"led\" currentState=\"passed\"/>", false},
        {"<diagOutput type=\"diagnosisResult\" currentState=\"unavailable\"/>", false},
        {"<diagOutput type=\"setCallback\" status=\"Success\"/>", false},
        {"<testResult currentState=\"passed\"><error errorCode=\"1\"/></testResult>", false},
        {"<error errorCode=\"12\" key=\"Invalid Command\" subject=\"bogus\">Invalid Command</error>", true},
        {"<testResult device=\"kb\" test=\"led\" currentState=\"failed\"><error/></testResult>", true},
        {"<diagOutput type=\"diagnosisResult\" currentState=\"failed\"/>", true},
        {"<warning key=\"w\"/>", false},
        {"not xml", true},
        {"", true},
        {nullptr, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reply(c.reply).Failed(), c.failed) << (c.reply ? c.reply : "(null)");
    }
}

TEST(HostReplyTest, PrettyIndentsXmlAndKeepsAnythingElseAsItCame) {
    EXPECT_EQ(Reply("<a x=\"1\"><b>text</b><c/></a>").Pretty(), "<a x=\"1\">\n  <b>text</b>\n  <c />\n</a>\n");
    EXPECT_EQ(Reply("<diagVersion>8.7.0.3946A</diagVersion>").Pretty(), "<diagVersion>8.7.0.3946A</diagVersion>\n");
    const std::string broken = Reply("<a>").Pretty();
    EXPECT_EQ(broken.rfind("<a>\n(not well-formed XML: ", 0), 0u) << broken;
    EXPECT_EQ(Reply(nullptr).Pretty(), "(no reply)\n");
}

}  // namespace
