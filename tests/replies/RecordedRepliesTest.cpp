// What a host sees from a session, compared byte for byte with a recorded one: the replies of
// identification and catalog, the LED test answered "No" with the events it sent on the way, the
// console calls it made, and the state file saved at the end (and saved again once restored). The component is loaded with
// dlopen, discovery reads a fixture device list and the console is simulated (this executable's
// open and ioctl stand in for libc's, also for the library it loads), so a session is the same
// on every machine. The run is kept on processor 0, which its result and the state file name;
// only the elapsed run time is masked. The recordings live in
// tests/fixtures/replies; KESTRIN_RECORD_REPLIES=1 writes them anew instead of comparing (and
// the test is then skipped, so that a recording is never taken for a pass).

#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "integration/KestrinLibrary.h"
#include "sim/SimulatedConsole.h"
#include "support/FileText.h"
#include "support/RecordingReplies.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned char numLockOnly = 0x02;

struct Session {
    const char* name;        // recordings are tests/fixtures/replies/<name>.*
    const char* deviceList;  // in tests/fixtures/machines
};

void PrintTo(const Session& session, std::ostream* out) { *out << session.name; }

// The run's elapsed time differs from run to run; everything else must not.
std::string Masked(const std::string& text) {
    static const std::regex elapsed("testTime=\"[0-9:.]*\"");
    return std::regex_replace(text, elapsed, "testTime=\"*\"");
}

std::string Lines(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& entry : entries) text += entry + "\n";
    return text;
}

// Keeps the calling thread (the command's, whose processors the run takes) on processor 0
// while it lives.
class OnProcessorZero {
public:
    OnProcessorZero() {
        if (sched_getaffinity(0, sizeof previous, &previous) != 0 || !CPU_ISSET(0, &previous)) return;
        cpu_set_t zero;
        CPU_ZERO(&zero);
        CPU_SET(0, &zero);
        pinned = sched_setaffinity(0, sizeof zero, &zero) == 0;
    }
    ~OnProcessorZero() {
        if (pinned) sched_setaffinity(0, sizeof previous, &previous);
    }
    OnProcessorZero(const OnProcessorZero&) = delete;
    OnProcessorZero& operator=(const OnProcessorZero&) = delete;
    bool Pinned() const { return pinned; }

private:
    cpu_set_t previous{};
    bool pinned = false;
};

class RecordedReplies : public ::testing::TestWithParam<Session> {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("kestrin-replies-" + std::to_string(getpid()));
        fs::create_directories(directory);
        HostEvents::Instance().Reset();
    }
    void TearDown() override { fs::remove_all(directory); }

    // Every part of the session, by the file its recording is kept in.
    std::vector<std::pair<std::string, std::string>> RunSession(const Session& session) {
        const SimulatedConsole console(numLockOnly);
        const ScopedEnvironmentVariable factory("KELVODIAGSFACTORY", nullptr);
        const ScopedEnvironmentVariable diagsCd("KELVODIAGSCD", nullptr);
        const ScopedEnvironmentVariable remote("KELVODIAGSREMOTE", nullptr);
        KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
        using UseFiles = void (*)(const char*, const char*);
        const auto use = reinterpret_cast<UseFiles>(library.Symbol("KestrinSampleUseDiscoveryFiles"));
        EXPECT_NE(use, nullptr);
        if (use == nullptr) return {};
        const std::string list = std::string(KESTRIN_TEST_FIXTURES "/machines/") + session.deviceList;
        use(list.c_str(), "/nonexistent/kbmodel_desc.txt");

        library.InitializeTCTranslator("C");
        library.Initialize("<init component=\"libkestrin.so\"/>");
        library.Register(&HostEvents::Callback);
        const std::string identification = library.Execute("<id component=\"libkestrin.so\"/>");
        const std::string catalog = library.Execute("<catalog component=\"libkestrin.so\"/>");
        const std::vector<std::string> beforeRun = HostEvents::Instance().Events();
        HostEvents::Instance().AnswerPrompts("<answer value=\"1\"/>");  // "No"
        const std::string run = library.Execute(
            "<runTest component=\"libkestrin.so\" device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>");
        const std::vector<std::string> allEvents = HostEvents::Instance().Events();
        const fs::path state = directory / "keyboard.state";
        library.Uninitialize(("<uninit persistentFilename=\"" + state.string() + "\"/>").c_str());
        // What was saved, restored and saved again.
        const fs::path again = directory / "again.state";
        library.Initialize(("<init component=\"libkestrin.so\" persistentFilename=\"" + state.string() + "\"/>").c_str());
        library.Uninitialize(("<uninit persistentFilename=\"" + again.string() + "\"/>").c_str());
        use(nullptr, nullptr);

        return {{"identification.xml", identification},
                {"catalog.xml", catalog},
                {"events-before-run.xml", Lines(beforeRun)},
                {"led-run.xml", Masked(run)},
                {"led-run-events.xml", Masked(Lines({allEvents.begin() + beforeRun.size(), allEvents.end()}))},
                {"led-run-console.txt", Lines(console.Calls())},
                {"saved.state", FileText(state)},
                {"saved.state", FileText(again)}};
    }

    fs::path directory;
};

TEST_P(RecordedReplies, AreTheSameByteForByte) {
    const Session& session = GetParam();
    const fs::path recordings = fs::path(KESTRIN_TEST_FIXTURES) / "replies";
    const OnProcessorZero pinned;
    if (!pinned.Pinned()) GTEST_SKIP() << "processor 0 is not available to this process";
    const auto parts = RunSession(session);
    ASSERT_FALSE(parts.empty());
    if (RecordingReplies()) {
        fs::create_directories(recordings);
        for (const auto& [file, content] : parts)
            std::ofstream(recordings / (std::string(session.name) + "." + file), std::ios::binary) << content;
        GTEST_SKIP() << "recorded into " << recordings;
    }
    for (const auto& [file, content] : parts) {
        const fs::path recorded = recordings / (std::string(session.name) + "." + file);
        ASSERT_TRUE(fs::is_regular_file(recorded)) << recorded;
        EXPECT_FALSE(content.empty()) << file;
        EXPECT_EQ(content, FileText(recorded)) << "differs from " << recorded;
    }
}

INSTANTIATE_TEST_SUITE_P(FixtureKeyboards, RecordedReplies,
                         ::testing::Values(Session{"usb", "desktop-usb-keyboard/devices"},
                                           Session{"ps2", "laptop-i8042/devices"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
