// Running and cancelling tests from the host, through the exported functions, on test classes
// of the tests (built into libkestrin-sample.so and put on the device "sample0" by a state file).

#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <thread>

#include "integration/HeldPrompts.h"
#include "integration/KestrinLibrary.h"

namespace {

// These tests drive the component as a host does: they send XML commands through the exported
// functions, then check the XML reply and the events that reach the HostEvents callback. The
// fixture prepares a state file and a registered callback for each test, and Reply parses an
// answer so that its attributes, output and errors can be compared. A run does not return before
// it has ended, so tests that act during a run start it with std::async and synchronise through
// Signal or HeldPrompts. HostEvents is one shared instance, so its events, replies and handler
// have to be set up before the run that uses them.
struct Reply {
    explicit Reply(const std::string& xml) : text(xml) { root = ParseXml(document, xml); }
    // pugixml gives an empty string for an attribute that is absent, so a comparison with ""
    // cannot tell a missing attribute from an empty one.
    std::string Attribute(const char* name) const { return root.attribute(name).value(); }
    std::string Output() const { return root.child("output").text().get(); }
    std::size_t Errors() const {
        return static_cast<std::size_t>(std::distance(root.children("error").begin(), root.children("error").end()));
    }
    // Reads the first error child only; the result is empty when there is none, so tests check
    // Errors() where the number matters.
    std::string ErrorKey() const { return root.child("error").attribute("key").value(); }
    std::string text;
    pugi::xml_document document;
    // A handle into document, valid only while that document lives; keep the two together in one
    // object.
    pugi::xml_node root;
};

class RunCommandTest : public ::testing::Test {
protected:
    // The order matters: the state file must exist before Initialize is given its name, because it
    // brings in the device "sample0" that the runs address. A failed ASSERT here skips the test
    // body, but GoogleTest still calls TearDown.
    void SetUp() override {
        HostEvents::Instance().Reset();
        // The process ID keeps test processes running side by side from sharing a file. Tests
        // within one process reuse the name, so TearDown removes the file.
        state = std::filesystem::temp_directory_path() / ("kestrin-run-" + std::to_string(getpid()) + ".state");
        const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write(state.c_str()), 1);
        library.Initialize(("<init component=\"libkestrin.so\" persistentFilename=\"" + state.string() + "\"/>").c_str());
        library.Register(&HostEvents::Callback);
    }
    void TearDown() override {
        library.Uninitialize(nullptr);
        std::filesystem::remove(state);
    }
    // Attributes are pasted into the XML unchanged, so callers pass complete name="value" pairs,
    // already escaped, or an empty string. The call blocks until the run is answered.
    std::string Run(const std::string& test, const std::string& attributes) {
        return library.Execute("<runTest component=\"libkestrin.so\" device=\"sample0\" test=\"" + test + "\" " +
                               attributes + "/>");
    }
    std::vector<std::string> Events(const std::string& tag) {
        std::vector<std::string> found;
        for (const std::string& event : HostEvents::Instance().Events())
            if (Tag(event) == tag) found.push_back(event);
        return found;
    }

    KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
    std::filesystem::path state;
};

}  // namespace

// The retries value counts the tries after the first: "5" ends at try 6. Without the attribute
// there is one retry, hence "try 2", and "-1" and "x" give the same result. "6" is out of range
// and is answered with an error and no output.
TEST_F(RunCommandTest, RetriesDecideHowOftenAFailingTestIsTried) {
    const struct {
        const char* retries;
        std::string lastTry;
        std::string error;
    } cases[] = {{nullptr, "try 2", "Missing Error Description"}, {"0", "try 1", "Missing Error Description"},
                 {"5", "try 6", "Missing Error Description"}, {"6", "", "Parameter outside acceptable range"},
                 {"-1", "try 2", "Missing Error Description"}, {"x", "try 2", "Missing Error Description"}};
    for (const auto& c : cases) {
        const Reply reply(Run("scripted", std::string("script=\"note\"") +
                                              (c.retries ? std::string(" retries=\"") + c.retries + "\"" : "")));
        EXPECT_EQ(reply.Attribute("currentState"), "failed") << reply.text;
        EXPECT_EQ(reply.Output(), c.lastTry) << reply.text;
        // Failed tries do not add up: even after six of them the reply carries one error, and its
        // output is that of the last try alone.
        EXPECT_EQ(reply.Errors(), 1u) << reply.text;
        EXPECT_EQ(reply.ErrorKey(), c.error);
    }
    EXPECT_EQ(Reply(Run("rom", "script=\"note\" retries=\"5\"")).Output(), "try 1") << "a ROM test runs once";
}

TEST_F(RunCommandTest, AnErrorOnTheFirstTryAndAPassOnTheSecondPasses) {
    const Reply reply(Run("scripted", "script=\"quil,output\""));
    EXPECT_EQ(reply.Attribute("currentState"), "passed");
    EXPECT_EQ(reply.Errors(), 0u);
    EXPECT_EQ(reply.Output(), "try 2");
}

// The script would pass on its second try and three retries are allowed, so a "failed" result
// shows that an exception ends the run without another try.
TEST_F(RunCommandTest, AStandardExceptionFailsAtOnceNamingDeviceTestAndText) {
    const Reply reply(Run("scripted", "script=\"std,pass\" retries=\"3\""));
    EXPECT_EQ(reply.Attribute("currentState"), "failed");
    ASSERT_EQ(reply.Errors(), 1u);
    EXPECT_EQ(reply.ErrorKey(), "Corvel Diagnostics internal error");
    EXPECT_STREQ(reply.root.child("error").attribute("subject").value(), "sample0, scripted, scripted exception");
    // Comparing rfind(..., 0) with 0 tests for a prefix, since what follows "Ran on CPU " depends
    // on the machine.
    EXPECT_EQ(std::string(reply.root.child("error").text().get()).rfind("Scripted, Corvel Diagnostics internal error, Ran on CPU ", 0), 0u);
}

TEST_F(RunCommandTest, EventsOfOneRunInOrderAndOutputIsNotRepeated) {
    const Reply reply(Run("scripted", "script=\"output\" loop=\"3\" recordNum=\"7\""));
    std::vector<std::string> sequence;
    for (const std::string& event : HostEvents::Instance().Events()) {
        pugi::xml_document document;
        const pugi::xml_node root = ParseXml(document, event);
        // Absent attributes add nothing, so one format serves both kinds of event: an update with
        // state "running" and 0 percent becomes "diagUpdate:running0".
        sequence.push_back(std::string(root.name()) + ":" + root.attribute("caption").value() +
                           root.attribute("currentState").value() + root.attribute("percentComplete").value());
    }
    EXPECT_EQ(sequence, (std::vector<std::string>{"diagEvent:Test Started", "diagUpdate:running0",
                                                  "diagUpdate:passed100", "diagEvent:Test passed"}));
    EXPECT_EQ(reply.Attribute("loop"), "3");
    EXPECT_EQ(reply.Attribute("recordNum"), "7");
    EXPECT_EQ(reply.Output(), "try 1");
    // The earlier run of this same test left "try 1"; a run that writes nothing must not return it
    // again.
    EXPECT_EQ(Reply(Run("scripted", "script=\"pass\"")).Output(), "");
}

// The two commands report the same error differently: a run answers with a failed result that
// contains an error element, while for a cancel the error is the root element itself.
TEST_F(RunCommandTest, MissingTestsAreAnsweredAsErrors) {
    const Reply run(Run("nothing", ""));
    EXPECT_EQ(run.Attribute("currentState"), "failed");
    EXPECT_EQ(run.ErrorKey(), "Test not found");
    const Reply cancel(library.Execute("<cancelTest device=\"sample0\" test=\"nothing\"/>"));
    EXPECT_STREQ(cancel.root.name(), "error");
    EXPECT_EQ(cancel.Attribute("key"), "Test not found");
    EXPECT_EQ(cancel.Attribute("subject"), "nothing");
}

// In the "prompt" round the callback holds the run inside its prompt until the cancel has been
// answered. The cancel must therefore get through while the host still owes a reply, and the
// answer "0" that follows must not turn the run into a pass.
TEST_F(RunCommandTest, ACancelFromASecondHostThreadEndsTheRun) {
    for (const char* script : {"wait-cancel", "prompt"}) {
        HostEvents::Instance().Reset();
        Signal running{"the run's first progress"};
        Signal canceled{"the cancel to be answered"};
        HostEvents::Instance().OnEvent([&](const std::string& event) {
            if (Tag(event) == "diagUpdate") running.Raise();
            if (Tag(event) == "diagPrompt") canceled.Wait();  // the user answers after the cancel
        });
        HostEvents::Instance().Answer({"", "", "", "<answer value=\"0\"/>"});  // the prompt is the fourth event
        auto result = std::async(std::launch::async, [&] {
            return Run("scripted", std::string("script=\"") + script + "\" retries=\"3\" loop=\"4\" recordNum=\"9\"");
        });
        // Cancelling before the first progress event could reach the component before the run has
        // started.
        ASSERT_TRUE(running.Wait());
        const Reply cancel(library.Execute("<cancelTest component=\"libkestrin.so\" device=\"sample0\" test=\"scripted\"/>"));
        canceled.Raise();
        EXPECT_STREQ(cancel.root.name(), "diagOutput") << cancel.text;
        EXPECT_EQ(cancel.Attribute("type"), "cancelTest");
        EXPECT_EQ(cancel.Attribute("status"), "Success");
        // The cancel command carries neither loop nor recordNum; the values come from the run it
        // cancels.
        EXPECT_EQ(cancel.Attribute("loop"), "4");
        EXPECT_EQ(cancel.Attribute("recordNum"), "9");
        const Reply reply(result.get());
        EXPECT_EQ(reply.Attribute("currentState"), "canceled") << script;
    }
}

TEST_F(RunCommandTest, ATestStartedWhileALockingTestRunsIsBlocked) {
    // Leaves loop 5 and recordNum 6 with the test. The blocked attempt below passes loop 8, yet
    // its reply still shows 5 and 6, so a blocked start does not take over its own attributes.
    Run("other", "loop=\"5\" recordNum=\"6\"");
    HostEvents::Instance().Reset();
    HeldPrompts prompts;
    auto locking = std::async(std::launch::async, [&] { return Run("locking", "script=\"prompt\" loop=\"1\""); });
    // Without this wait the second test could start before the locking one and would not be
    // blocked.
    prompts.WaitUntilAsked();
    const Reply blocked(Run("other", "loop=\"8\""));
    // Must come before locking.get(), which would otherwise wait for a run whose prompt is still
    // held.
    prompts.Release();
    EXPECT_EQ(blocked.Attribute("currentState"), "blocked");
    EXPECT_EQ(blocked.Attribute("percentComplete"), "0");
    EXPECT_EQ(blocked.Attribute("loop"), "5");
    EXPECT_EQ(blocked.Attribute("recordNum"), "6");
    EXPECT_EQ(Reply(locking.get()).Attribute("currentState"), "passed") << "a reply without a value is answer 0";
    EXPECT_EQ(Reply(Run("other", "")).Attribute("currentState"), "passed") << "the device is free again";
}

TEST_F(RunCommandTest, PromptsCarryOptionsAndTheTryNumber) {
    HostEvents::Instance().Answer({"", "", "", "", "<r value=\"0\"/>"});
    // Two failures use up both retries, so the prompt belongs to the third and last try, which its
    // text shows as "#3".
    const Reply reply(Run("scripted", "script=\"fail,fail,prompt\" retries=\"2\""));
    EXPECT_EQ(reply.Attribute("currentState"), "passed");
    const auto prompts = Events("diagPrompt");
    ASSERT_EQ(prompts.size(), 1u);
    pugi::xml_document document;
    const pugi::xml_node prompt = ParseXml(document, prompts[0]);
    EXPECT_STREQ(prompt.text().get(), "Continue? (try #3)");
    EXPECT_STREQ(prompt.attribute("device").value(), "sample0");
    EXPECT_STREQ(prompt.attribute("type").value(), "button");
    EXPECT_EQ(std::distance(prompt.children("option").begin(), prompt.children("option").end()), 2);
    const auto log = Events("diagEvent");
    // The question is also logged as an event, with the test's name and the prompt text joined by
    // a semicolon. The search runs on the raw XML, so quotes and spacing must match exactly.
    EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& e) {
                  return e.find("description=\"Sample Keyboard - scripted;Continue? (try #3)\"") != std::string::npos;
              }), log.end());
}

TEST_F(RunCommandTest, TheSuperLedQuestionIsAskedOnItsOwnThread) {
    // Here state is the expected result and hides the fixture's path of the same name.
    for (const auto& [answer, state] : {std::pair{"0", "passed"}, std::pair{"3", "failed"}}) {
        HostEvents::Instance().Reset();
        std::thread::id promptThread;
        HostEvents::Instance().OnEvent([&](const std::string& event) {
            if (Tag(event) == "diagPrompt") promptThread = std::this_thread::get_id();
        });
        // Replies are matched to events by position: three empty ones for the events before the
        // prompt, then the answer under test.
        std::vector<std::string> replies(3, "");
        replies.push_back(std::string("<r value=\"") + answer + "\"/>");
        HostEvents::Instance().Answer(replies);
        std::thread::id commandThread;
        auto result = std::async(std::launch::async, [&] {
            commandThread = std::this_thread::get_id();
            return Run("scripted", "script=\"superled\" superLedTest=\"1\" retries=\"0\"");
        });
        const Reply reply(result.get());
        EXPECT_EQ(reply.Attribute("currentState"), state) << answer;
        const auto prompts = Events("diagPrompt");
        ASSERT_EQ(prompts.size(), 1u);
        // A default thread id would also differ from commandThread; the check for exactly one
        // prompt above rules out that this passes because nobody asked.
        EXPECT_NE(promptThread, commandThread);
        pugi::xml_document document;
        const pugi::xml_node prompt = ParseXml(document, prompts[0]);
        EXPECT_STREQ(prompt.attribute("titleCaption").value(), "Super LED Test");
        EXPECT_EQ(std::distance(prompt.children("option").begin(), prompt.children("option").end()), 12);
        EXPECT_STREQ(prompt.child("option").attribute("hotkey").value(), "k");
        EXPECT_STREQ(prompt.child("option").attribute("image").value(), "kbDevice.BMP");
    }
}

// Identification replaces the devices; while a run uses them it waits, and a run that goes on
// for longer gets the identification an error instead of deleting the device under the run.
TEST_F(RunCommandTest, IdentificationNeverReplacesTheDevicesOfARunningTest) {
    HeldPrompts prompts;
    auto run = std::async(std::launch::async, [&] { return Run("scripted", "script=\"prompt\" retries=\"0\""); });
    prompts.WaitUntilAsked();
    const Reply refused(library.Execute("<id/>"));
    // Released only after the refusal has arrived; an earlier release would let the run finish and
    // the identification succeed.
    prompts.Release();
    EXPECT_STREQ(refused.root.name(), "error") << refused.text;
    EXPECT_EQ(refused.Attribute("key"), "Devices are in use by a running test");
    EXPECT_EQ(Reply(run.get()).Attribute("currentState"), "passed");
    // The same command now succeeds, so the refusal was temporary and ended with the run.
    const Reply identified(library.Execute("<id/>"));
    EXPECT_STREQ(identified.root.name(), "idResult") << identified.text;
}
