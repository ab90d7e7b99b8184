// A host whose callback misbehaves: every command still gets a well-formed reply, the component
// goes on answering, and nothing leaks (the sanitizer build checks that at exit). A callback
// that blocks while a cancel arrives is covered with the run commands.

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "integration/KestrinLibrary.h"

namespace {

char* Copy(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Each answers every event, prompts included, in its own way.
char* ReturnsNull(const char*) { return nullptr; }
char* ReturnsMalformedXml(const char*) { return Copy("<answer value=\"0\""); }
char* ReturnsOneMegabyteAnswer(const char*) {
    return Copy("<answer value=\"0\" note=\"" + std::string(1 << 20, 'x') + "\"/>");
}
char* ReturnsOneMegabyteOfText(const char*) { return Copy(std::string(1 << 20, '<')); }
char* Throws(const char*) { throw std::runtime_error("the host failed"); }

struct Case {
    const char* name;
    KestrinEventCallback callback;
    // The run's currentState, or "error" for an error reply.
    const char* outcome;
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::string Outcome(const pugi::xml_node& reply) {
    return std::string(reply.name()) == "testResult" ? reply.attribute("currentState").value() : reply.name();
}

// The sample component, restored from a state file that knows its device.
class SampleComponent : public ::testing::Test {
protected:
    void SetUp() override {
        state = std::filesystem::temp_directory_path() / ("kestrin-callback-" + std::to_string(getpid()) + ".state");
        const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write(state.c_str()), 1);
        library.Initialize(("<init persistentFilename=\"" + state.string() + "\"/>").c_str());
    }
    void TearDown() override {
        library.Uninitialize(nullptr);
        std::filesystem::remove(state);
    }

    KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
    std::filesystem::path state;
};

class HostCallbackFaultTest : public SampleComponent, public ::testing::WithParamInterface<Case> {};

TEST_P(HostCallbackFaultTest, EveryCommandIsAnsweredAndTheComponentGoesOn) {
    library.Register(GetParam().callback);
    for (const char* script : {"prompt", "superled"}) {
        const std::string run = library.Execute(
            std::string("<runTest device=\"sample0\" test=\"locking\" retries=\"0\" superLedTest=\"1\" script=\"") +
            script + "\"/>");
        pugi::xml_document document;
        const pugi::xml_node reply = ParseXml(document, run);
        EXPECT_EQ(Outcome(reply), GetParam().outcome) << script << ": " << run.substr(0, 400);
    }
    for (const char* command : {"<getDiagVersion/>", "<catalog/>", "<cancelTest device=\"sample0\" test=\"scripted\"/>"}) {
        pugi::xml_document document;
        EXPECT_TRUE(ParseXml(document, library.Execute(command))) << command;
    }
    // With a sound host again, the device is not left locked and its tests run.
    HostEvents::Instance().Reset();
    library.Register(&HostEvents::Callback);
    const std::string again = library.Execute("<runTest device=\"sample0\" test=\"locking\" script=\"pass\"/>");
    pugi::xml_document document;
    EXPECT_EQ(Outcome(ParseXml(document, again)), "passed") << again;
}

INSTANTIATE_TEST_SUITE_P(Callbacks, HostCallbackFaultTest,
                         ::testing::Values(Case{"ReturnsNull", ReturnsNull, "passed"},
                                           Case{"ReturnsMalformedXml", ReturnsMalformedXml, "failed"},
                                           Case{"ReturnsOneMegabyteAnswer", ReturnsOneMegabyteAnswer, "passed"},
                                           Case{"ReturnsOneMegabyteOfText", ReturnsOneMegabyteOfText, "failed"},
                                           Case{"Throws", Throws, "error"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A host written in C cannot allocate with new[]; it answers with a buffer from
// KestrinAllocateReply, which the component frees as its own (the sanitizer build reports a
// buffer freed otherwise than it was allocated). The answer is copied without its terminating
// null: the buffer comes zero-filled.
KestrinAllocateReplyFunction allocateReply = nullptr;
std::string answer;

char* AnswersInAnAllocatedReply(const char*) {
    char* reply = allocateReply(answer.size() + 1);
    if (reply != nullptr) std::memcpy(reply, answer.data(), answer.size());
    return reply;
}

TEST_F(SampleComponent, AReplyInAnAllocatedBufferIsReadAndFreedByTheComponent) {
    allocateReply = library.KestrinAllocateReply;
    library.Register(AnswersInAnAllocatedReply);
    for (const auto& [value, outcome] : {std::pair{"0", "passed"}, std::pair{"1", "failed"}}) {
        answer = std::string("<answer value=\"") + value + "\"/>";
        const std::string run = library.Execute("<runTest device=\"sample0\" test=\"locking\" retries=\"0\" script=\"prompt\"/>");
        pugi::xml_document document;
        EXPECT_EQ(Outcome(ParseXml(document, run)), outcome) << answer << ": " << run;
    }
}

TEST_F(SampleComponent, AnAllocatedReplyIsZeroFilledAndNoneIsGivenForNoBytes) {
    EXPECT_EQ(library.KestrinAllocateReply(0), nullptr);
    constexpr std::size_t size = 4096;
    char* reply = library.KestrinAllocateReply(size);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(std::count(reply, reply + size, '\0'), static_cast<std::ptrdiff_t>(size));
    // Freed as the component frees a callback's reply.
    delete[] reply;
}

}  // namespace
