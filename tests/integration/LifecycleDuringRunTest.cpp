// A host that initialises or uninitialises the library while a test still runs on another
// thread (or from inside its own event callback): the running test is cancelled, the call waits
// for it to end for a bounded time, and nothing the run still uses is ever freed.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "integration/HeldPrompts.h"
#include "integration/KestrinLibrary.h"

namespace {

using namespace std::chrono_literals;

// How long Initialize and Uninitialize wait for running commands.
constexpr auto replaceWait = 5s;

struct Reply {
    explicit Reply(const std::string& xml) : text(xml) { root = ParseXml(document, xml); }
    std::string Attribute(const char* name) const { return root.attribute(name).value(); }
    std::string text;
    pugi::xml_document document;
    pugi::xml_node root;
};

// The two calls that replace the component; both take a text naming a state file.
enum class Call { uninitialize, initialize };

struct Case {
    const char* name;
    Call call;
    // The first try asks a question; the host's answer never makes it pass, and the second try
    // waits for a cancel request (so the run ends only if it was cancelled).
    const char* script;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class LifecycleDuringRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        HostEvents::Instance().Reset();
        // Option 1: "No" to a question, the second device to the Super LED question.
        HostEvents::Instance().AnswerPrompts("<answer value=\"1\"/>");
        const std::string stem = "kestrin-lifecycle-" + std::to_string(getpid());
        state = std::filesystem::temp_directory_path() / (stem + ".state");
        saved = std::filesystem::temp_directory_path() / (stem + "-saved.state");
        std::filesystem::remove(saved);
        const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write(state.c_str()), 1);
        library.Initialize(InitText().c_str());
        library.Register(&HostEvents::Callback);
    }
    void TearDown() override {
        library.Uninitialize(nullptr);
        std::filesystem::remove(state);
        std::filesystem::remove(saved);
    }

    std::string InitText() const {
        return "<init component=\"libkestrin.so\" persistentFilename=\"" + state.string() + "\"/>";
    }
    std::string UninitText() const { return "<uninit persistentFilename=\"" + saved.string() + "\"/>"; }
    void Replace(Call call) {
        if (call == Call::uninitialize)
            library.Uninitialize(UninitText().c_str());
        else
            library.Initialize(InitText().c_str());
    }
    std::future<std::string> StartRun(const std::string& script) {
        return std::async(std::launch::async, [this, script] {
            return library.Execute("<runTest component=\"libkestrin.so\" device=\"sample0\" test=\"scripted\" "
                                   "retries=\"1\" superLedTest=\"1\" script=\"" + script + "\"/>");
        });
    }
    // The event that the run's command sends last, once the test has ended.
    static bool RunEndReported() {
        for (const std::string& event : HostEvents::Instance().Events())
            if (event.find("caption=\"Test canceled\"") != std::string::npos) return true;
        return false;
    }
    // The component in place after the call answers and runs the device's tests.
    void ExpectAWorkingComponentAfter(Call call) {
        if (call == Call::uninitialize) {
            EXPECT_EQ(library.IsInitialized(), 0);
            ASSERT_TRUE(std::filesystem::exists(saved)) << "the state file was not saved";
            library.Initialize(("<init persistentFilename=\"" + saved.string() + "\"/>").c_str());
        }
        EXPECT_EQ(library.IsInitialized(), 1);
        HostEvents::Instance().Reset();
        library.Register(&HostEvents::Callback);
        const Reply again(library.Execute("<runTest device=\"sample0\" test=\"other\" script=\"pass\"/>"));
        EXPECT_EQ(again.Attribute("currentState"), "passed") << again.text;
    }

    KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
    std::filesystem::path state;
    std::filesystem::path saved;
};

class WhileATestWaitsInAPrompt : public LifecycleDuringRunTest, public ::testing::WithParamInterface<Case> {};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

const Case allCases[] = {
    {"UninitializeDuringAPrompt", Call::uninitialize, "prompt,wait-cancel"},
    {"UninitializeDuringASuperLedQuestion", Call::uninitialize, "superled,wait-cancel"},
    {"InitializeDuringAPrompt", Call::initialize, "prompt,wait-cancel"},
    {"InitializeDuringASuperLedQuestion", Call::initialize, "superled,wait-cancel"},
};

}  // namespace

TEST_P(WhileATestWaitsInAPrompt, TheRunIsCancelledAndEndsBeforeTheCallReturns) {
    HeldPrompts prompts;
    auto run = StartRun(GetParam().script);
    prompts.WaitUntilAsked();
    auto replaced = std::async(std::launch::async, [&] { Replace(GetParam().call); });
    EXPECT_EQ(replaced.wait_for(200ms), std::future_status::timeout) << "returned while the test was in its prompt";
    prompts.Release();
    replaced.get();
    EXPECT_TRUE(RunEndReported()) << "returned before the run ended";
    const Reply reply(run.get());
    EXPECT_STREQ(reply.root.name(), "testResult") << reply.text;
    EXPECT_EQ(reply.Attribute("currentState"), "canceled") << reply.text;
    ExpectAWorkingComponentAfter(GetParam().call);
}

INSTANTIATE_TEST_SUITE_P(Calls, WhileATestWaitsInAPrompt, ::testing::ValuesIn(allCases), CaseName);

// A host that never answers within the time limit: the call goes on without the run, which
// still finishes on the component it started on once the host answers.
class PastTheTimeLimit : public WhileATestWaitsInAPrompt {};

TEST_P(PastTheTimeLimit, TheCallGoesOnAndTheRunFinishesOnItsOwnComponent) {
    HeldPrompts prompts;
    auto run = StartRun(GetParam().script);
    prompts.WaitUntilAsked();
    Replace(GetParam().call);
    ASSERT_EQ(run.wait_for(0s), std::future_status::timeout) << "the host never answered, yet the run ended";
    if (GetParam().call == Call::uninitialize) {
        EXPECT_EQ(library.IsInitialized(), 0);
        EXPECT_NE(library.Execute("<getDiagVersion/>").find("Uninitialized Test Component"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(saved)) << "saved while the run was still changing the state";
    } else {
        EXPECT_EQ(library.IsInitialized(), 1);
        // The new component has no callback yet: an event of the old run sent to it would fail the run.
        EXPECT_EQ(library.Execute("<getDiagVersion/>"), "<diagVersion>8.7.0.3946A</diagVersion>");
    }
    prompts.Release();
    const Reply reply(run.get());
    EXPECT_STREQ(reply.root.name(), "testResult") << reply.text;
    EXPECT_EQ(reply.Attribute("currentState"), "canceled") << reply.text;
    EXPECT_TRUE(RunEndReported()) << "the old run's events did not reach its own host callback";
    ExpectAWorkingComponentAfter(GetParam().call);
}

INSTANTIATE_TEST_SUITE_P(Calls, PastTheTimeLimit, ::testing::ValuesIn(allCases), CaseName);

// A host that replaces the component from inside its callback, on the thread of the command
// that raised the event: the call cannot wait for that command and must not try.
class FromInsideThePrompt : public WhileATestWaitsInAPrompt {};

TEST_P(FromInsideThePrompt, TheCallReturnsAtOnceAndTheRunEndsCancelled) {
    std::chrono::steady_clock::duration inside{};
    HostEvents::Instance().OnEvent([&](const std::string& event) {
        if (Tag(event) != "diagPrompt") return;
        const auto start = std::chrono::steady_clock::now();
        Replace(GetParam().call);
        inside = std::chrono::steady_clock::now() - start;
    });
    auto run = StartRun(GetParam().script);
    ASSERT_EQ(run.wait_for(60s), std::future_status::ready) << "deadlocked";
    const Reply reply(run.get());
    HostEvents::Instance().OnEvent(nullptr);
    EXPECT_LT(inside, replaceWait - 1s) << "waited for its own command";
    EXPECT_EQ(reply.Attribute("currentState"), "canceled") << reply.text;
    ExpectAWorkingComponentAfter(GetParam().call);
}

INSTANTIATE_TEST_SUITE_P(Calls, FromInsideThePrompt,
                         ::testing::Values(Case{"Uninitialize", Call::uninitialize, "prompt,wait-cancel"},
                                           Case{"Initialize", Call::initialize, "prompt,wait-cancel"}),
                         CaseName);
