// The LED test run as the host runs it, over a simulated console: the question the host is
// asked, what the LEDs show meanwhile, and that they are left as they were found.

#include "keyboard/tests/LEDTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "common/XmlObject.h"
#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "sim/SimulatedConsole.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

constexpr unsigned char numLockOnly = 0x02;
const char* const ledQuestion = "Are all keyboard LEDs on or blinking?";

// A plain run that leaves Num Lock only as it found it, all LEDs lit in between.
const std::vector<std::string> plainRunCalls{"open /sim/console", "KDGETLED -> 2", "KDSETLED 7", "KDSETLED 2",
                                             "close"};

// Off-then-on pairs in calls.
int BlinkCycles(const std::vector<std::string>& calls) {
    int cycles = 0;
    for (std::size_t i = 1; i < calls.size(); ++i)
        if (calls[i - 1] == "KDSETLED 0" && calls[i] == "KDSETLED 7") ++cycles;
    return cycles;
}

// The host's side of a run: records every prompt with the console call made last before it, and
// answers it with the scripted reply (none when empty). A Super LED question is answered only
// once the user has seen the LEDs blink, so that the blinking is there to look at.
class Host {
public:
    void Reset(const SimulatedConsole* runConsole, std::string scriptedReply) {
        std::lock_guard<std::mutex> lock(mutex);
        console = runConsole;
        reply = std::move(scriptedReply);
        prompts.clear();
        lastCallAtPrompt.clear();
    }
    std::vector<XmlObject> Prompts() {
        std::lock_guard<std::mutex> lock(mutex);
        return prompts;
    }
    std::vector<std::string> LastCallAtPrompt() {
        std::lock_guard<std::mutex> lock(mutex);
        return lastCallAtPrompt;
    }

    static char* Callback(const char* xml) { return instance.Receive(xml); }
    static Host instance;

private:
    char* Receive(const char* xml) {
        const XmlObject event(xml);
        if (event.name != "diagPrompt") return nullptr;
        const std::vector<std::string> calls = console->Calls();
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            prompts.push_back(event);
            lastCallAtPrompt.push_back(calls.empty() ? "" : calls.back());
            answer = reply;
        }
        if (event.HasAttribute("titleCaption")) WaitForOneBlink();
        if (answer.empty()) return nullptr;
        char* copy = new char[answer.size() + 1];
        std::copy(answer.c_str(), answer.c_str() + answer.size() + 1, copy);
        return copy;
    }
    void WaitForOneBlink() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (BlinkCycles(console->Calls()) < 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    std::mutex mutex;
    const SimulatedConsole* console = nullptr;
    std::string reply;
    std::vector<XmlObject> prompts;
    std::vector<std::string> lastCallAtPrompt;
};
Host Host::instance;

// The host's reply to the question and the result it leads to.
struct AnswerCase {
    const char* reply;
    const char* state;
    const char* error;  // the error key; empty when the run passes
};

std::string State(const XmlObject& result) { return result.GetAttributeValue("currentState", ""); }

// The key of the result's error; empty without one.
std::string ErrorKey(const XmlObject& result) {
    const XmlObject* error = result.FindFirstMatch("error", "");
    return error ? error->GetAttributeValue("key", "") : "";
}

std::vector<std::string> Captions(const XmlObject& prompt) {
    std::vector<std::string> captions;
    for (const XmlObject& option : prompt.children) captions.push_back(option.GetAttributeValue("caption", ""));
    return captions;
}

// A keyboard as identification leaves it, in the component; each run gets a console of its
// own whose LEDs start with Num Lock only.
class LEDTestTest : public ::testing::Test {
protected:
    void SetUp() override {
        component.SetEventCallback(&Host::Callback);
        pTestComponent = &component;
        keyboard = new kbDevice();
        keyboard->name = "keyboard0";
        keyboard->consolePath = "/sim/console";
        keyboard->attachTests = true;
        component.devices.insert(keyboard);
    }
    void TearDown() override { pTestComponent = nullptr; }

    // Identification attaches the LED test; the host then runs it with one try.
    XmlObject Run(const std::string& reply, const std::string& attributes = "") {
        console.reset();  // the previous console's settings go before the next one's come
        console = std::make_unique<SimulatedConsole>(numLockOnly);
        Host::instance.Reset(console.get(), reply);
        keyboard->ID(false);
        XmlObject command("<runTest device=\"keyboard0\" test=\"ledTest\" retries=\"0\" " + attributes + "/>");
        return XmlObject(component.RunTest(command));
    }

    std::unique_ptr<SimulatedConsole> console;
    kbTestComponent component;
    kbDevice* keyboard = nullptr;
};

}  // namespace

TEST_F(LEDTestTest, ThePlainAnswerDecidesAndTheLedsComeBack) {
    const AnswerCase cases[] = {
        {"<reply value=\"0\"/>", "passed", ""},
        {"<reply value=\"1\"/>", "failed", "Keyboard LED"},
        {"<reply value=\"2\"/>", "failed", "Test cancelled by user"},
        {"<reply value=\"3\"/>", "failed", "Keyboard LED"},
        {"<reply value=\"-1\"/>", "failed", "Keyboard LED"},
        {"<reply/>", "passed", ""},
        {"", "passed", ""},  // the host returned no reply at all
    };
    for (const auto& c : cases) {
        const XmlObject result = Run(c.reply);
        EXPECT_EQ(State(result), c.state) << c.reply;
        EXPECT_EQ(ErrorKey(result), c.error) << c.reply;
        const std::vector<XmlObject> prompts = Host::instance.Prompts();
        ASSERT_EQ(prompts.size(), 1u) << c.reply;
        EXPECT_EQ(prompts[0].text, ledQuestion);
        EXPECT_EQ(Captions(prompts[0]), (std::vector<std::string>{"Yes", "No"}));
        EXPECT_EQ(prompts[0].GetAttributeValue("type", ""), "button");
        EXPECT_EQ(prompts[0].GetAttributeValue("width", ""), "500");
        EXPECT_EQ(prompts[0].GetAttributeValue("height", ""), "200");
        EXPECT_EQ(Host::instance.LastCallAtPrompt(), std::vector<std::string>{"KDSETLED 7"}) << c.reply;
        EXPECT_EQ(console->Calls(), plainRunCalls) << c.reply;
    }
}

TEST_F(LEDTestTest, ARemoteConnectionOnlyGetsTheNoticeAndPasses) {
    const ScopedEnvironmentVariable remote("KELVODIAGSREMOTE", "1");
    const XmlObject result = Run("<reply value=\"1\"/>");  // the answer to the notice is ignored
    EXPECT_EQ(State(result), "passed");
    const std::vector<XmlObject> prompts = Host::instance.Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text,
              "Remote connection detected. Please ensure no remote connection is active before running this test. "
              "This test should only be run locally on this system.");
    EXPECT_EQ(Captions(prompts[0]), std::vector<std::string>{"OK"});
    EXPECT_TRUE(console->Calls().empty());
}

TEST_F(LEDTestTest, AConsoleThatCannotBeOpenedStillAsksAndYesPasses) {
    keyboard->consolePath = "/sim/console-missing";
    const XmlObject result = Run("<reply value=\"0\"/>");
    EXPECT_EQ(State(result), "passed");
    ASSERT_EQ(Host::instance.Prompts().size(), 1u);
    EXPECT_EQ(Host::instance.Prompts()[0].text, ledQuestion);
    EXPECT_EQ(console->Calls(), std::vector<std::string>{"open /sim/console-missing -> ENOENT"});
}

TEST_F(LEDTestTest, APromptThatFailsStillRestoresTheLeds) {
    const XmlObject result = Run("not xml");  // the prompt cannot read the host's answer
    EXPECT_EQ(State(result), "failed");
    EXPECT_EQ(ErrorKey(result), "Invalid XML");
    EXPECT_EQ(console->Calls(), plainRunCalls);
}

TEST_F(LEDTestTest, SuperLedBlinksUntilTheUserChoosesAndOnlyTheKeyboardPasses) {
    const AnswerCase cases[] = {
        {"<reply value=\"0\"/>", "passed", ""},  // row 0 is the keyboard
        {"<reply value=\"7\"/>", "failed", "Keyboard LED"},
    };
    for (const auto& c : cases) {
        const XmlObject result = Run(c.reply, "superLedTest=\"1\"");
        EXPECT_EQ(State(result), c.state) << c.reply;
        EXPECT_EQ(ErrorKey(result), c.error) << c.reply;
        const std::vector<XmlObject> prompts = Host::instance.Prompts();
        ASSERT_EQ(prompts.size(), 1u) << "no Yes/No question";
        EXPECT_EQ(prompts[0].text, "Select the device that its LED is blinking");
        EXPECT_EQ(prompts[0].children.size(), 12u);
        EXPECT_EQ(Host::instance.LastCallAtPrompt(), std::vector<std::string>{"KDSETLED 7"});

        // Lit, then off and on again until the answer, then back to Num Lock only.
        const std::vector<std::string> calls = console->Calls();
        const std::vector<long long> times = console->TimestampsMs();
        ASSERT_GE(calls.size(), 7u) << "at least one blink";
        EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
                  (std::vector<std::string>{"open /sim/console", "KDGETLED -> 2", "KDSETLED 7"}));
        EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
                  (std::vector<std::string>{"KDSETLED 2", "close"}));
        const std::size_t lastBlink = calls.size() - 3;
        for (std::size_t i = 3; i <= lastBlink; ++i) {
            EXPECT_EQ(calls[i], (i % 2 == 1) ? "KDSETLED 0" : "KDSETLED 7") << i;
            EXPECT_GE(times[i] - times[i - 1], 400) << "about 500 ms between switches, at " << i;
        }
    }
}

TEST_F(LEDTestTest, OnlyFactoryModeOffersTheSuperLedParameter) {
    const struct {
        const char* factory;  // null: unset
        bool offered;
    } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"1", true}};
    const LEDTest test(keyboard);
    for (const auto& c : cases) {
        const ScopedEnvironmentVariable factory("KELVODIAGSFACTORY", c.factory);
        const XmlObject description(test.GetXmlString());
        std::vector<std::string> children;
        for (const XmlObject& child : description.children)
            children.push_back(child.name + ":" + child.GetAttributeValue("name", ""));
        std::vector<std::string> expected{"parameter:retries", ":"};
        if (c.offered) expected.push_back("parameter:superLedTest");
        EXPECT_EQ(children, expected) << (c.factory ? c.factory : "unset");
        if (c.offered) {
            EXPECT_EQ(description.children.back().GetXmlString(),
                      "<parameter name=\"superLedTest\" caption=\"Super LED Test\" "
                      "description=\"Performs this test as part of Super LED Test\" type=\"bool\" "
                      "defaultValue=\"0\"/>");
        }
    }
}
