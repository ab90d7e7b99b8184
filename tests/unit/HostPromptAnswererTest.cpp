// The host's answers to the component's prompts: the scripted answers when there are any, else
// the person's typing; a prompt nobody answered is dismissed with a value outside its options.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ConsoleOutput.h"
#include "host/PromptAnswerer.h"
#include "host/TerminalInput.h"

#include "support/Occurrences.h"

namespace {

using host::PromptAnswerer;
using host::TerminalInput;

// The options carry no numbers of their own, so an answer is the position from zero: Yes is 0, No
// is 1, Retry is 2. One hot key is lower case, one is upper case and one is absent, which lets the
// tests type each key in the other case.
const char* const threeOptions =
    "<diagPrompt test=\"ledTest\" device=\"keyboard0\" type=\"0\">Is the Caps Lock LED lit?"
    "<option caption=\"Yes\" hotkey=\"y\"/><option caption=\"No\" hotkey=\"N\"/><option caption=\"Retry\"/>"
    "</diagPrompt>";
const char* const noOptions = "<diagPrompt test=\"ledTest\" device=\"keyboard0\">Watch the LEDs.</diagPrompt>";
const char* const dismissed = "3";  // outside the three options

// Input that holds typed and then ends, as a pipe from a script does.
class TypedInput {
public:
    // The write end is closed before anyone reads, so a reader gets the text and then end of input
    // instead of waiting. Nothing drains the pipe during the write, so the text has to fit into
    // the pipe's buffer.
    explicit TypedInput(const std::string& typed) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        close(fds[1]);
        fd = fds[0];
    }
    ~TypedInput() { close(fd); }
    TypedInput(const TypedInput&) = delete;
    TypedInput& operator=(const TypedInput&) = delete;
    // What is left unread.
    std::string Rest() {
        std::string rest;
        char buffer[256];
        // read returns 0 once the pipe is empty, because its write end is already closed, and that
        // ends the loop; a read error ends it too.
        for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) rest.append(buffer, static_cast<std::size_t>(got));
        return rest;
    }
    int fd = -1;
};

// The value attribute of a diagPromptResponse, or "(none)" when it has none.
std::string ValueOf(const std::string& response) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(response.c_str())) << response;
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "diagPromptResponse") << response;
    const pugi::xml_attribute value = root.attribute("value");
    // A missing attribute gets its own text, so a test can tell it from a value that is present
    // but empty.
    return value ? value.value() : "(none)";
}

// The checks here are EXPECT and not ASSERT because the function returns a string, and ASSERT
// macros only compile in functions returning void. The parsed document stays alive for the whole
// Answer call.
std::string Ask(PromptAnswerer& answerer, const char* promptXml) {
    pugi::xml_document prompt;
    EXPECT_TRUE(prompt.load_string(promptXml));
    return ValueOf(answerer.Answer(prompt.document_element()).response);
}

class HostPromptAnswererTest : public ::testing::Test {
protected:
    // Each call builds its own pipe, input and answerer without scripted answers, so no typing
    // carries over to the next call. The text shown and the dismissal count do carry over, since
    // both belong to the fixture. The -1 stands where the interrupt test passes its interrupt
    // pipe.
    std::string AskTyped(const std::string& typed, const char* promptXml = threeOptions) {
        TypedInput typedInput(typed);
        TerminalInput input(typedInput.fd, -1);
        PromptAnswerer answerer({}, input, false, console, [this] { ++dismissals; });
        return Ask(answerer, promptXml);
    }

    // console is built on this stream, so the stream must be declared first. It collects the text
    // of every prompt in a test until the test empties it.
    std::ostringstream shown;
    host::ConsoleOutput console{shown};
    int dismissals = 0;
};

TEST_F(HostPromptAnswererTest, TypedInputChoosesByNumberHotKeyOrCaption) {
    struct Typed {
        const char* input;
        const char* value;
    };
    // An input may hold several lines, and the first acceptable one decides. For "maybe\n\nr\n2\n"
    // three lines are refused in turn and the fourth gives 2; for "7\n" the only line is refused
    // and the input ends, so the prompt is dismissed.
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
        {"maybe\n\nr\n2\n", "2"},             // no such caption, empty line, no such hot key
        {"yes\n", "0"},                       // the caption, in any case
        {" RETRY\n", "2"},                    // an option without hot key
        {"", dismissed},                      // end of input
        {"7\n", dismissed},                   // an invalid line, then end of input
    };
    for (const Typed& c : cases) {
        // All cases share one fixture object, so the count starts again for each of them.
        dismissals = 0;
        EXPECT_EQ(AskTyped(c.input), c.value) << "typed: " << c.input;
        // Turning one side into a std::string makes this a comparison of text; two char pointers
        // would be compared by address.
        EXPECT_EQ(dismissals, c.value == std::string(dismissed) ? 1 : 0) << "typed: " << c.input;
    }
}

TEST_F(HostPromptAnswererTest, ShowsTextAndOptionsNumberedFromZero) {
    AskTyped("0\n");
    const std::string text = shown.str();
    // rfind with position 0 can only match at the very start, so this checks that the output
    // begins with the header and the question.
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
        // The stream is emptied first, otherwise the prefix check would look at the header of the
        // first case each time.
        shown.str("");
        AskTyped("\n", c.prompt);
        EXPECT_EQ(shown.str().rfind(c.header, 0), 0u) << shown.str();
    }
}

TEST_F(HostPromptAnswererTest, RejectedInputAndEndOfInputAreExplained) {
    AskTyped("5\n");
    const std::string text = shown.str();
    EXPECT_NE(text.find("'5' is not one of the choices"), std::string::npos) << text;
    EXPECT_NE(text.find("no input left"), std::string::npos) << text;
    EXPECT_NE(text.find("the prompt is dismissed"), std::string::npos) << text;
    // The line "5" is refused and the question is put again, which then meets the end of the
    // input: two questions in all.
    EXPECT_EQ(Occurrences(text, "choice (0-2, hot key or caption)> "), 2u) << text;
}

TEST_F(HostPromptAnswererTest, InputThatIsNotATerminalIsEchoedWhenAsked) {
    for (const bool echo : {false, true}) {
        shown.str("");
        TypedInput typed("q\nn\n");
        TerminalInput input(typed.fd, -1);
        PromptAnswerer answerer({}, input, echo, console, [] {});
        EXPECT_EQ(Ask(answerer, threeOptions), "1");
        // With echo the line read appears behind the question together with its line break.
        // Without echo the refusal follows the "> " directly, as the pipe itself shows nothing of
        // what was typed.
        const std::string expected = echo ? "> q\n'q' is not one of the choices\nchoice (0-2, hot key or caption)> n\n"
                                          : "> 'q' is not one of the choices\nchoice (0-2, hot key or caption)> ";
        EXPECT_NE(shown.str().find(expected), std::string::npos) << shown.str();
    }
}

TEST_F(HostPromptAnswererTest, PromptWithoutOptionsIsAcknowledgedByAnyLine) {
    EXPECT_EQ(AskTyped("\n", noOptions), "0");
    EXPECT_EQ(AskTyped("anything\n", noOptions), "0");
    EXPECT_EQ(dismissals, 0);
    EXPECT_NE(shown.str().find("press Enter> "), std::string::npos) << shown.str();
}

TEST_F(HostPromptAnswererTest, ScriptedAnswersAloneAnswerAndAreDismissedWhenUsedUp) {
    TypedInput typed("1\n");
    TerminalInput input(typed.fd, -1);
    // The three answers use the three ways to choose: "2" is an index, "no" is the caption of
    // option 1 in another case, and "y" is the hot key of option 0. The fourth question finds the
    // list empty.
    PromptAnswerer answerer({"2", "no", "y"}, input, false, console, [this] { ++dismissals; });
    EXPECT_EQ(Ask(answerer, threeOptions), "2");
    EXPECT_EQ(Ask(answerer, threeOptions), "1");
    EXPECT_EQ(Ask(answerer, threeOptions), "0");
    EXPECT_EQ(dismissals, 0);
    EXPECT_EQ(Ask(answerer, threeOptions), dismissed);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(answerer.Dismissed(), 1u);
    // The pipe still holds its whole line, although an unanswered prompt could have taken 1 from
    // it.
    EXPECT_EQ(typed.Rest(), "1\n") << "with --answer given, the typing is never read";
    EXPECT_EQ(Occurrences(shown.str(), "(from --answer)"), 3u) << shown.str();
    EXPECT_NE(shown.str().find("no --answer left"), std::string::npos) << shown.str();
}

TEST_F(HostPromptAnswererTest, AScriptedAnswerThatIsNoChoiceIsNamedAndDismissed) {
    // "3" is the first number past the last index and "-1" the first one below zero. The typed
    // input is empty, so nothing else could supply a choice.
    for (const char* answer : {"9", "3", "maybe", "-1"}) {
        TypedInput typed("");
        TerminalInput input(typed.fd, -1);
        shown.str("");
        PromptAnswerer answerer({answer}, input, false, console, [] {});
        EXPECT_EQ(Ask(answerer, threeOptions), dismissed) << answer;
        EXPECT_NE(shown.str().find(std::string("'") + answer + "'"), std::string::npos) << shown.str();
    }
}

TEST_F(HostPromptAnswererTest, AnInterruptDismissesTheOpenPromptAndEveryLaterOne) {
    int interrupt[2];
    ASSERT_EQ(pipe(interrupt), 0);
    int typing[2];  // nothing is ever typed: only the interrupt ends the wait
    ASSERT_EQ(pipe(typing), 0);
    TerminalInput input(typing[0], interrupt[0]);
    PromptAnswerer answerer({}, input, false, console, [this] { ++dismissals; });
    std::string value;
    std::thread asking([&] { value = Ask(answerer, threeOptions); });
    // It does not matter whether the byte arrives before or after the thread starts to wait,
    // because it stays in the pipe until it is read. value may be looked at only after the join.
    ASSERT_EQ(write(interrupt[1], "x", 1), 1);
    asking.join();
    EXPECT_EQ(value, dismissed);
    // No second byte is written, so this answer depends on the interrupt staying in force after
    // the first prompt.
    EXPECT_EQ(Ask(answerer, threeOptions), dismissed);
    EXPECT_EQ(dismissals, 2);
    for (int fd : {interrupt[0], interrupt[1], typing[0], typing[1]}) close(fd);
}

TEST_F(HostPromptAnswererTest, ConcurrentPromptsEachTakeOneScriptedAnswerAndShowWhole) {
    constexpr int prompts = 16;
    std::vector<std::string> scripted;
    for (int i = 0; i < prompts; ++i) scripted.push_back(std::to_string(i % 3));
    TypedInput typed("");
    TerminalInput input(typed.fd, -1);
    PromptAnswerer answerer(scripted, input, false, console, [] {});
    // The vector has its full size before the first thread starts, and each thread writes only its
    // own element, so no lock is needed. The index is captured by value because the loop goes on
    // changing it.
    std::vector<std::string> values(prompts);
    std::vector<std::thread> threads;
    for (int i = 0; i < prompts; ++i) {
        threads.emplace_back([&, i] { values[i] = Ask(answerer, threeOptions); });
    }
    for (std::thread& thread : threads) thread.join();
    // Which thread gets which answer is open, so both lists are sorted first. Equal lists (six 0s,
    // five 1s and five 2s) mean that no answer was lost or handed out twice.
    std::sort(values.begin(), values.end());
    std::sort(scripted.begin(), scripted.end());
    EXPECT_EQ(values, scripted);
    // The searched text spans the question, its options and the answer label, so one line of
    // another prompt in between would lower the count.
    EXPECT_EQ(Occurrences(shown.str(), "Is the Caps Lock LED lit?\n  0) Yes [y]\n  1) No [N]\n  2) Retry\nanswer: "),
              static_cast<std::size_t>(prompts))
        << shown.str();
}

}  // namespace
