// The callback the host registers: prompts answered with a new[] reply, other events printed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "host/HostOptions.h"
#include "host/HostSession.h"

namespace {

using host::HostOptions;
using host::HostSession;

// A pipe plays the keyboard and string streams catch what the session prints. A test calls
// Channels once, because a second call would overwrite the descriptors and TearDown closes only
// the last read end.
class HostSessionTest : public ::testing::Test {
protected:
    HostOptions Options(std::vector<std::string> arguments) { return HostOptions::Parse(arguments, "en"); }
    // What the callback returns, released as the component releases it.
    std::string Call(const char* xml) {
        // The array form of unique_ptr releases with delete[], which must match the new[] of the
        // reply. A null reply becomes "(null)", to tell it from an empty one.
        const std::unique_ptr<char[]> reply(HostSession::Callback(xml));
        return reply ? std::string(reply.get()) : "(null)";
    }

    // The person types "1" and ends the input.
    HostSession::Channels Channels() {
        EXPECT_EQ(pipe(typing), 0);
        EXPECT_EQ(write(typing[1], "1\n", 2), 2);
        // With the write end open, a reader would wait after the first line instead of seeing the
        // end of the input.
        close(typing[1]);
        return {out, err, prompts, typing[0], false, -1};
    }
    void TearDown() override { close(typing[0]); }

    // Until Channels runs, -1 makes the close in TearDown fail harmlessly instead of closing
    // descriptor 0.
    int typing[2] = {-1, -1};
    std::ostringstream out;
    std::ostringstream err;
    std::ostringstream prompts;
};

TEST_F(HostSessionTest, PromptIsAnsweredThroughTheCallback) {
    const HostOptions options = Options({"--answer", "0", "--answer", "B"});
    HostSession session(options, Channels());
    const char* const prompt = "<diagPrompt>Pick<option caption=\"A\"/><option caption=\"B\"/></diagPrompt>";
    // Answers are used up in order: 0 is an index, B is found as caption number 1, and the third
    // call gets 2, the number of options, for dismissed. The typed 1 is not used once --answer was
    // given, or the third reply would be 1.
    EXPECT_EQ(Call(prompt), "<diagPromptResponse value=\"0\"/>");
    EXPECT_EQ(Call(prompt), "<diagPromptResponse value=\"1\"/>") << "by its caption";
    EXPECT_EQ(Call(prompt), "<diagPromptResponse value=\"2\"/>") << "dismissed: no --answer left";
    EXPECT_NE(prompts.str().find("  1) B\n"), std::string::npos) << prompts.str();
    EXPECT_EQ(out.str(), "") << "prompts are no replies";
}

TEST_F(HostSessionTest, OtherEventsArePrintedAndAnsweredWithNull) {
    const HostOptions options = Options({});
    HostSession session(options, Channels());
    EXPECT_EQ(Call("<diagEvent caption=\"Building Catalog\" description=\"\"/>"), "(null)");
    EXPECT_EQ(Call("<diagUpdate device=\"kb\" percentComplete=\"50\"/>"), "(null)");
    EXPECT_EQ(Call("<diagPrompt"), "(null)");  // not XML, so not a prompt
    EXPECT_EQ(Call(nullptr), "(null)");
    // Four calls give three lines, since the null event prints nothing.
    EXPECT_EQ(err.str(), "[event] Building Catalog\n[progress] kb 50%\n[event] (not XML) <diagPrompt\n");
    EXPECT_EQ(out.str(), "") << "events are no replies";
}

TEST_F(HostSessionTest, QuietEventsPrintNothingButPromptsStillShow) {
    const HostOptions options = Options({"--quiet-events"});
    HostSession session(options, Channels());
    EXPECT_EQ(Call("<diagEvent caption=\"Building Catalog\" description=\"\"/>"), "(null)");
    EXPECT_EQ(err.str(), "");
    // No --answer is given, so the line typed into the pipe, 1, selects option B.
    EXPECT_EQ(Call("<diagPrompt>Go<option caption=\"A\"/><option caption=\"B\"/></diagPrompt>"),
              "<diagPromptResponse value=\"1\"/>");
    EXPECT_NE(prompts.str().find("Go\n"), std::string::npos) << prompts.str();
}

TEST_F(HostSessionTest, WithoutASessionTheCallbackAnswersNull) {
    {
        const HostOptions options = Options({"--answer", "0"});
        // The session ends with this block, before the callback is called. Its answer 0 would show
        // up in the reply if the callback still reached it.
        HostSession session(options, Channels());
    }
    EXPECT_EQ(Call("<diagPrompt>Pick<option caption=\"A\"/></diagPrompt>"), "(null)");
    EXPECT_EQ(prompts.str(), "");
}

}  // namespace
