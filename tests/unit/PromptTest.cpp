// Questions to the user: the prompt element, its log entry, the answer, and the Super LED
// question on a thread of its own.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <thread>

#include "common/QuilError.h"
#include "common/TickTimer.h"
#include "common/XmlObject.h"
#include "component/ComponentOwner.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Prompt.h"
#include "framework/SuperLEDPrompt.h"
#include "support/SampleClasses.h"

namespace {

std::mutex mutex;
// Grows in the order the events were sent; eventThreads gets one entry for each entry here, so the
// same index in both describes one event. Both are changed under the mutex in Answer, because a
// concurrent prompt sends its event from another thread.
std::vector<std::string> events;
std::vector<std::thread::id> eventThreads;
std::string answer;  // the reply to every prompt

// Stands in for the host application's event callback. It records the event before it looks at the
// kind, so log entries are kept as well, but a reply goes out for a diagPrompt alone. An empty
// answer makes it return null, which is how a test plays a host that gives no reply.
char* Answer(const char* xml) {
    std::lock_guard<std::mutex> lock(mutex);
    events.emplace_back(xml);
    eventThreads.push_back(std::this_thread::get_id());
    if (XmlObject(xml).name != "diagPrompt" || answer.empty()) return nullptr;
    // The extra place is for the terminating null: the default reply has 18 characters, so 19
    // bytes are allocated and copied. The array is new on each call and no pointer to it is kept
    // here.
    char* copy = new char[answer.size() + 1];
    std::copy(answer.c_str(), answer.c_str() + answer.size() + 1, copy);
    return copy;
}

// Parses the recorded texts again and returns copies in sending order, so the caller can read them
// without the lock. The mutex is not recursive: calling this while holding it would deadlock.
std::vector<XmlObject> Named(const std::string& tag) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<XmlObject> found;
    for (const std::string& event : events)
        if (XmlObject(event).name == tag) found.emplace_back(event);
    return found;
}

class PromptTest : public ::testing::Test {
protected:
    // The recorded events and the answer are globals that outlive a test, so they are set afresh
    // here. Prompts reach the callback through pTestComponent, which has to point at this
    // fixture's component before a question is asked.
    void SetUp() override {
        events.clear();
        eventThreads.clear();
        answer = "<reply value=\"1\"/>";
        component.SetEventCallback(&Answer);
        pTestComponent = &component;
        device.caption = "Keyboard";
        test.interactive = true;
        test.caption = "LED Test";
    }
    // The component dies with the fixture, so the global pointer must not outlast it.
    void TearDown() override { pTestComponent = nullptr; }
    SampleComponent component;
    // Declared before the test because the test is built with this device's address; members are
    // built in declaration order and destroyed in reverse.
    SampleDevice device{"kb0"};
    SampleTest test{"ledTest", &device};
};

}  // namespace

TEST_F(PromptTest, ButtonPromptSendsItsOptionsAndReturnsTheChosenPosition) {
    test.loop = 2;
    test.recordNum = 5;
    // The 1 comes from the reply's value attribute, not from the captions. Positions count from 0,
    // so it stands for "No". The two empty captions at the end leave no option in the XML.
    EXPECT_EQ(test.PromptUser("Are all LEDs on?", "Yes", "No", "", ""), 1);
    const auto prompts = Named("diagPrompt");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].GetXmlString(),
              "<diagPrompt test=\"ledTest\" device=\"kb0\" type=\"button\" width=\"500\" height=\"200\" loop=\"2\" "
              "recordNum=\"5\">Are all LEDs on?<option caption=\"Yes\"/><option caption=\"No\"/></diagPrompt>");
    const auto log = Named("diagEvent");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].GetAttributeValue("caption", ""), "Test Prompts User");
    // The description is the device caption, " - ", the test caption, ";" and the question, in
    // that order.
    EXPECT_EQ(log[0].GetAttributeValue("description", ""), "Keyboard - LED Test;Are all LEDs on?");
    EXPECT_EQ(test.state, "running");
}

TEST_F(PromptTest, AnEmptyFirstOptionIsKeptAndLaterEmptyOnesDropped) {
    test.PromptUser("Notice", "", "OK", "", "");
    const auto options = Named("diagPrompt").at(0).children;
    ASSERT_EQ(options.size(), 2u);
    // The fallback "absent" tells an attribute that is there but empty from one that is missing;
    // with "" as the fallback both would pass.
    EXPECT_EQ(options[0].GetAttributeValue("caption", "absent"), "");
    EXPECT_EQ(options[1].GetAttributeValue("caption", ""), "OK");
}

TEST_F(PromptTest, LaterTriesMarkTheTextWithTheTryNumber) {
    test.currentTry = 3;
    test.PromptUser("Press a key", "OK", "", "", "");
    EXPECT_EQ(Named("diagPrompt").at(0).text, "Press a key (try #3)");
    // Back on try 1 the text has no suffix. The second prompt is at index 1 because the events of
    // both calls add up.
    test.currentTry = 1;
    test.PromptUser("Press a key", "OK", "", "", "");
    EXPECT_EQ(Named("diagPrompt").at(1).text, "Press a key");
}

TEST_F(PromptTest, WithoutDeviceOrCaptionThePromptSaysSo) {
    // With no caption set, the log entry falls back to the test's name, while the missing device
    // gets a fixed text in both places.
    SampleTest orphan("orphan", nullptr);
    orphan.interactive = true;
    orphan.PromptUser("Go?", "Yes", "", "", "");
    EXPECT_EQ(Named("diagPrompt").at(0).GetAttributeValue("device", ""), "no device name");
    EXPECT_EQ(Named("diagEvent").at(0).GetAttributeValue("description", ""), "no device caption - orphan;Go?");
}

TEST_F(PromptTest, AnswersWithoutANumberGiveZeroAndGarbageIsAnError) {
    // The last reply is empty, so Answer returns null: no reply at all counts as 0, just like a
    // missing, empty or non-numeric value.
    for (const char* reply : {"<reply/>", "<reply value=\"\"/>", "<reply value=\"yes\"/>", ""}) {
        answer = reply;
        EXPECT_EQ(test.PromptUser("Q", "Yes", "No", "", ""), 0) << reply;
    }
    answer = "not xml";
    EXPECT_THROW(test.PromptUser("Q", "Yes", "No", "", ""), QuilError);
}

TEST_F(PromptTest, OnlyInteractiveTestsMayPrompt) {
    test.interactive = false;
    test.state = "running";
    try {
        test.PromptUser("Q", "Yes", "", "", "");
        FAIL();
    } catch (const QuilError& e) {
        EXPECT_EQ(e.GetMessage(), "Invalid Prompt: test is not interactive");
    }
    // The refusal comes before the log entry as well as before the prompt, so not even a diagEvent
    // was recorded.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(test.state, "running");
}

TEST_F(PromptTest, WithoutComponentNothingIsSentAndTheAnswerIsZero) {
    pTestComponent = nullptr;
    EXPECT_EQ(test.PromptUser("Q", "Yes", "No", "", ""), 0);
    EXPECT_TRUE(events.empty());
}

TEST_F(PromptTest, SwitchPromptReplacesTheTestsPromptObject) {
    // Overriding GetPromptResponse replaces the sending of the question, so the callback sees no
    // diagPrompt, and the reply text is still parsed by PromptUser: value 2 becomes the result.
    struct Scripted : Prompt {
        std::string GetPromptResponse(std::string) override { return "<r value=\"2\"/>"; }
    };
    Prompt* replacement = test.SwitchPrompt(new Scripted);
    EXPECT_EQ(test.prompt, replacement);
    EXPECT_EQ(test.PromptUser("Q", "a", "b", "c", ""), 2);
    EXPECT_TRUE(Named("diagPrompt").empty());
}

TEST(SuperLEDPrompt, TwelveRowsInOrder) {
    // The three lists are parallel: index i in each describes the same row. Their sizes are
    // asserted first because the lines below index into them.
    const SuperLEDItems items = SuperLEDPrompt::getItems();
    ASSERT_EQ(items.captions.size(), 12u);
    ASSERT_EQ(items.images.size(), 12u);
    ASSERT_EQ(items.hotkeys.size(), 12u);
    EXPECT_EQ(items.captions[0], "Keyboard");
    EXPECT_EQ(items.captions[7], "Green Power LED");
    EXPECT_EQ(items.captions[11], "Combo Drive");
    EXPECT_EQ(items.images[8], "PowerLed.BMP");
    std::string hotkeys;
    // Joining the keys checks their number, their order and that none is used twice in one
    // comparison.
    for (const std::string& key : items.hotkeys) hotkeys += key;
    EXPECT_EQ(hotkeys, "khcftzvplrwm");
}

TEST_F(PromptTest, SuperLedQuestionRunsOnItsOwnThreadWithHotKeysAndIcons) {
    XmlObject request("<runTest superLedTest=\"1\" retries=\"0\"/>");
    std::string response;
    // Row 7 counted from 0, which is "Green Power LED" in the captions.
    answer = "<reply value=\"7\"/>";
    test.doRun = [&](SampleTest& self, auto&) {
        // The call returns while the question is still open, so the test waits for Ended before it
        // reads the error or turns the answer into a caption.
        ConcurrentPrompt* prompt = self.startSuperLEDPrompt();
        while (!prompt->Ended()) SleepMS(5);
        EXPECT_EQ(prompt->Error(), nullptr);
        response = self.SuperLEDResponseString(prompt);
        return true;
    };
    const XmlObject result(test.Run(request));
    EXPECT_EQ(result.GetAttributeValue("currentState", ""), "passed");
    EXPECT_EQ(response, "Green Power LED");
    const auto prompts = Named("diagPrompt");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].GetAttributeValue("titleCaption", ""), "Super LED Test");
    EXPECT_EQ(prompts[0].text, "Select the device that its LED is blinking");
    ASSERT_EQ(prompts[0].children.size(), 12u);
    EXPECT_EQ(prompts[0].children[0].GetXmlString(), "<option caption=\"Keyboard\" hotkey=\"k\" image=\"kbDevice.BMP\"/>");
    // Taken only after Named has returned, since Named locks the same mutex.
    std::lock_guard<std::mutex> lock(mutex);
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (XmlObject(events[i]).name == "diagPrompt") {
            EXPECT_NE(eventThreads[i], std::this_thread::get_id());
        }
    }
    // The ended prompt stays in the test's list, so the pointer used in doRun was still valid
    // after its thread was done.
    EXPECT_EQ(test.concurrentPrompts.size(), 1u);
}

TEST_F(PromptTest, APromptThreadThatFailsEndsWithItsErrorAndAnswersOutsideTheRowsGiveNothing) {
    component.SetEventCallback(nullptr);
    std::vector<std::string> options{"a"};
    ConcurrentPrompt* prompt = test.ConcurrentPromptUser("Q", options, "button", "500", "200");
    while (!prompt->Ended()) SleepMS(5);
    // Ended is true for a failed question too; finished together with Error tells whether there is
    // an answer.
    EXPECT_FALSE(prompt->finished);
    ASSERT_NE(prompt->Error(), nullptr);
    EXPECT_EQ(prompt->Error()->GetMessage(), "Event callback not registered!");
    // The valid rows are 0 to 11, so -1 and 12 are the nearest values outside them.
    for (int outside : {-1, 12, 1000}) {
        prompt->answer = outside;
        EXPECT_EQ(test.SuperLEDResponseString(prompt), "");
    }
}

// A question that fails with something other than an error object still leaves an error, so that
// its missing answer (0, the first option) is never read as what the person chose.
TEST_F(PromptTest, APromptThreadEndedByAnythingElseEndsWithAnInternalError) {
    // Throws whatever raise throws, inside the question's thread. An exception that left a
    // std::thread's function would end the whole process, so it has to be caught there and kept as
    // the prompt's error.
    struct Throwing : Prompt {
        std::function<void()> raise;
        std::string GetPromptResponse(std::string) override {
            raise();
            return "<r value=\"1\"/>";
        }
    };
    // A thrown number has no text and leaves the subject empty; a thrown C string becomes the
    // subject.
    const std::vector<std::pair<std::function<void()>, std::string>> raised{
        {[] { throw 42; }, ""},
        {[] { throw "lost the display"; }, "lost the display"},
    };
    for (const auto& [raise, subject] : raised) {
        auto* prompt = new Throwing;
        prompt->raise = raise;
        test.SwitchPrompt(prompt);
        std::vector<std::string> options{"a", "b"};
        ConcurrentPrompt* question = test.ConcurrentPromptUser("Q", options, "button", "500", "200");
        while (!question->Ended()) SleepMS(5);
        EXPECT_FALSE(question->finished);
        ASSERT_NE(question->Error(), nullptr) << subject;
        EXPECT_EQ(question->Error()->GetMessage(), "Corvel Diagnostics internal error");
        EXPECT_EQ(question->Error()->GetSubject(), subject);
    }
}

// The question's thread goes on with the component of the command that asked, whatever the
// library's current component is meanwhile.
TEST_F(PromptTest, AQuestionsThreadWorksOnTheAskingCommandsComponent) {
    auto* asking = new SampleComponent;
    asking->SetEventCallback(&Answer);
    ComponentOwner::Publish(asking);
    {
        // Held in this inner block so that it is gone before Retire is called below.
        const ComponentOwner::Use command = ComponentOwner::Enter();
        SampleComponent current;  // no callback: an event sent to it fails
        // If the question's thread read this pointer, its event would go to a component without a
        // callback and the prompt would end with an error.
        pTestComponent = &current;
        std::vector<std::string> options{"a"};
        ConcurrentPrompt* prompt = test.ConcurrentPromptUser("Q", options, "button", "500", "200");
        while (!prompt->Ended()) SleepMS(5);
        // Moved off the local component before the block ends and destroys it.
        pTestComponent = asking;
        EXPECT_EQ(prompt->Error(), nullptr);
        EXPECT_EQ(Named("diagPrompt").size(), 1u);
    }
    ComponentOwner::Retire("");
}
