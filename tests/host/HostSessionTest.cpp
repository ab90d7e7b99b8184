// The callback the host registers: prompts answered with a new[] reply, other events printed.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "host/HostOptions.h"
#include "host/HostSession.h"

namespace {

using host::HostOptions;
using host::HostSession;

class HostSessionTest : public ::testing::Test {
protected:
    HostOptions Options(std::vector<std::string> arguments) { return HostOptions::Parse(arguments, nullptr); }
    // What the callback returns, released as the component releases it.
    std::string Call(const char* xml) {
        const std::unique_ptr<char[]> reply(HostSession::Callback(xml));
        return reply ? std::string(reply.get()) : "(null)";
    }

    std::istringstream terminal{"1\n"};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(HostSessionTest, PromptIsAnsweredThroughTheCallback) {
    const HostOptions options = Options({"--answer", "0"});
    HostSession session(options, terminal, false, out, err);
    const char* const prompt = "<diagPrompt>Pick<option caption=\"A\"/><option caption=\"B\"/></diagPrompt>";
    EXPECT_EQ(Call(prompt), "<diagPromptResponse value=\"0\"/>");
    EXPECT_EQ(Call(prompt), "<diagPromptResponse value=\"1\"/>");
    EXPECT_EQ(Call(prompt), "<diagPromptResponse/>");
    EXPECT_NE(out.str().find("  1) B\n"), std::string::npos) << out.str();
}

TEST_F(HostSessionTest, OtherEventsArePrintedAndAnsweredWithNull) {
    const HostOptions options = Options({});
    HostSession session(options, terminal, false, out, err);
    EXPECT_EQ(Call("<diagEvent caption=\"Building Catalog\" description=\"\"/>"), "(null)");
    EXPECT_EQ(Call("<diagUpdate device=\"kb\" percentComplete=\"50\"/>"), "(null)");
    EXPECT_EQ(Call("<diagPrompt"), "(null)");  // not XML, so not a prompt
    EXPECT_EQ(Call(nullptr), "(null)");
    EXPECT_EQ(out.str(), "[event] Building Catalog\n[progress] kb 50%\n[event] (not XML) <diagPrompt\n");
    EXPECT_EQ(err.str(), "");
}

TEST_F(HostSessionTest, QuietEventsPrintNothingButPromptsStillShow) {
    const HostOptions options = Options({"--quiet-events"});
    HostSession session(options, terminal, false, out, err);
    EXPECT_EQ(Call("<diagEvent caption=\"Building Catalog\" description=\"\"/>"), "(null)");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(Call("<diagPrompt>Go<option caption=\"A\"/><option caption=\"B\"/></diagPrompt>"),
              "<diagPromptResponse value=\"1\"/>");
    EXPECT_NE(out.str().find("Go\n"), std::string::npos) << out.str();
}

TEST_F(HostSessionTest, WithoutASessionTheCallbackAnswersNull) {
    {
        const HostOptions options = Options({"--answer", "0"});
        HostSession session(options, terminal, false, out, err);
    }
    EXPECT_EQ(Call("<diagPrompt>Pick<option caption=\"A\"/></diagPrompt>"), "(null)");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
