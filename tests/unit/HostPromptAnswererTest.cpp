// The host's answers to the component's prompts: scripted answers first, then the terminal.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ConsoleOutput.h"
#include "host/PromptAnswerer.h"

namespace {

using host::PromptAnswerer;

const char* const threeOptions =
    "<diagPrompt test=\"ledTest\" device=\"keyboard0\" type=\"0\">Is the Caps Lock LED lit?"
    "<option caption=\"Yes\" hotkey=\"y\"/><option caption=\"No\" hotkey=\"N\"/><option caption=\"Retry\"/>"
    "</diagPrompt>";
const char* const noOptions = "<diagPrompt test=\"ledTest\" device=\"keyboard0\">Watch the LEDs.</diagPrompt>";

// The value attribute of a diagPromptResponse, or "(none)" when it has none.
std::string ValueOf(const std::string& response) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(response.c_str())) << response;
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "diagPromptResponse") << response;
    const pugi::xml_attribute value = root.attribute("value");
    return value ? value.value() : "(none)";
}

std::string Ask(PromptAnswerer& answerer, const char* promptXml) {
    pugi::xml_document prompt;
    EXPECT_TRUE(prompt.load_string(promptXml));
    return ValueOf(answerer.Answer(prompt.document_element()));
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class HostPromptAnswererTest : public ::testing::Test {
protected:
    std::string AskTyped(const std::string& typed, const char* promptXml = threeOptions) {
        std::istringstream terminal(typed);
        PromptAnswerer answerer({}, terminal, false, console);
        return Ask(answerer, promptXml);
    }

    std::ostringstream shown;
    host::ConsoleOutput console{shown};
};

TEST_F(HostPromptAnswererTest, TerminalInputChoosesByNumberOrHotKey) {
    struct Typed {
        const char* input;
        const char* value;
    };
    const Typed cases[] = {
        {"1\n", "1"},
        {"  2 \r\n", "2"},
        {"0", "0"},                           // last line without a line break
        {"y\n", "0"},                         // hot key as sent
        {"Y\n", "0"},                         // and in the other case
        {"n\n", "1"},
        {"3\n1\n", "1"},                      // out of range: asked again
        {"-1\n2\n", "2"},
        {"99999999999999999999\n0\n", "0"},  // too large for any index
        {"0001\n", "1"},
        {"yes\n\nr\n2\n", "2"},               // no such hot key, empty line, option without hot key
        {"", "(none)"},                       // end of input: no value
        {"7\n", "(none)"},                    // an invalid line, then end of input
    };
    for (const Typed& c : cases) {
        EXPECT_EQ(AskTyped(c.input), c.value) << "typed: " << c.input;
    }
}

TEST_F(HostPromptAnswererTest, ShowsTextAndOptionsNumberedFromZero) {
    AskTyped("0\n");
    const std::string text = shown.str();
    EXPECT_EQ(text.rfind("[prompt] keyboard0/ledTest\nIs the Caps Lock LED lit?\n", 0), 0u) << text;
    EXPECT_NE(text.find("  0) Yes [y]\n  1) No [N]\n  2) Retry\n"), std::string::npos) << text;
}

TEST_F(HostPromptAnswererTest, HeaderNamesWhatIsKnownOfDeviceAndTest) {
    struct Case {
        const char* prompt;
        const char* header;
    };
    const Case cases[] = {
        {"<diagPrompt device=\"kb\" test=\"led\">Q</diagPrompt>", "[prompt] kb/led\nQ\n"},
        {"<diagPrompt device=\"kb\">Q</diagPrompt>", "[prompt] kb\nQ\n"},
        {"<diagPrompt test=\"led\">Q</diagPrompt>", "[prompt] led\nQ\n"},
        {"<diagPrompt>Q</diagPrompt>", "[prompt]\nQ\n"},
    };
    for (const Case& c : cases) {
        shown.str("");
        AskTyped("\n", c.prompt);
        EXPECT_EQ(shown.str().rfind(c.header, 0), 0u) << shown.str();
    }
}

TEST_F(HostPromptAnswererTest, RejectedInputAndEndOfInputAreExplained) {
    AskTyped("5\n");
    const std::string text = shown.str();
    EXPECT_NE(text.find("not a choice: '5'"), std::string::npos) << text;
    EXPECT_NE(text.find("no input left"), std::string::npos) << text;
    EXPECT_EQ(Occurrences(text, "choice (0-2 or hot key)> "), 2u) << text;
}

TEST_F(HostPromptAnswererTest, InputThatIsNotATerminalIsEchoedWhenAsked) {
    for (const bool echo : {false, true}) {
        shown.str("");
        std::istringstream terminal("q\nn\n");
        PromptAnswerer answerer({}, terminal, echo, console);
        EXPECT_EQ(Ask(answerer, threeOptions), "1");
        const std::string expected = echo ? "> q\nnot a choice: 'q'\nchoice (0-2 or hot key)> n\n"
                                          : "> not a choice: 'q'\nchoice (0-2 or hot key)> ";
        EXPECT_NE(shown.str().find(expected), std::string::npos) << shown.str();
    }
}

TEST_F(HostPromptAnswererTest, PromptWithoutOptionsIsAcknowledgedWithoutValue) {
    EXPECT_EQ(AskTyped("\n", noOptions), "(none)");
    EXPECT_EQ(AskTyped("anything\n", noOptions), "(none)");
    EXPECT_NE(shown.str().find("press Enter> "), std::string::npos) << shown.str();
}

TEST_F(HostPromptAnswererTest, ScriptedAnswersComeFirstInOrderThenTheTerminal) {
    std::istringstream terminal("1\n");
    PromptAnswerer answerer({"2", "0"}, terminal, false, console);
    EXPECT_EQ(Ask(answerer, threeOptions), "2");
    EXPECT_EQ(Ask(answerer, threeOptions), "0");
    EXPECT_EQ(terminal.tellg(), 0) << "the terminal is read only when the scripted answers are used up";
    EXPECT_EQ(Ask(answerer, threeOptions), "1");
    EXPECT_EQ(Ask(answerer, threeOptions), "(none)");
    EXPECT_EQ(Occurrences(shown.str(), "(from --answer)"), 2u) << shown.str();
}

TEST_F(HostPromptAnswererTest, ScriptedAnswerIsSentEvenWhenNoOptionHasThatNumber) {
    // Scripts use this to see how the component treats an answer it did not offer.
    std::istringstream terminal;
    PromptAnswerer answerer({"9"}, terminal, false, console);
    EXPECT_EQ(Ask(answerer, threeOptions), "9");
}

TEST_F(HostPromptAnswererTest, ConcurrentPromptsEachTakeOneScriptedAnswerAndShowWhole) {
    constexpr int prompts = 16;
    std::vector<std::string> scripted;
    for (int i = 0; i < prompts; ++i) scripted.push_back(std::to_string(i));
    std::istringstream terminal;
    PromptAnswerer answerer(scripted, terminal, false, console);
    std::vector<std::string> values(prompts);
    std::vector<std::thread> threads;
    for (int i = 0; i < prompts; ++i) {
        threads.emplace_back([&, i] { values[i] = Ask(answerer, threeOptions); });
    }
    for (std::thread& thread : threads) thread.join();
    std::sort(values.begin(), values.end());
    std::sort(scripted.begin(), scripted.end());
    EXPECT_EQ(values, scripted);
    EXPECT_EQ(Occurrences(shown.str(), "Is the Caps Lock LED lit?\n  0) Yes [y]\n  1) No [N]\n  2) Retry\nanswer: "),
              static_cast<std::size_t>(prompts))
        << shown.str();
}

}  // namespace
