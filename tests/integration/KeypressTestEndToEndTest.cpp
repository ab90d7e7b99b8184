// The key press test end to end: run through the exported functions (dlopen) and through
// kestrin-host, on an X server of its own, with real GTK+ windows and real X events from
// xdotool, as a user at the keyboard would run it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "integration/KestrinLibrary.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/KeypressDialogButtons.h"
#include "support/ScratchDirectory.h"
#include "support/VirtualDisplay.h"

// After gtest, whose names Xlib's macros None and Bool would replace.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

const char* const runKeypressTest = "<runTest component=\"libkestrin.so\" device=\"keyboard0\" test=\"keypressTest\" ";

std::string Xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    const ProgramRun run = RunProgram(arguments);
    EXPECT_EQ(run.status, 0) << testing::PrintToString(arguments);
    return run.output;
}

// The id of a key press dialog on the screen other than previous, looked for by criteria
// (xdotool search options); "" when none appears within ten seconds.
std::string FindDialog(std::vector<std::string> criteria, const std::string& previous = "") {
    criteria.insert(criteria.begin(), {"xdotool", "search", "--onlyvisible"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string found = RunProgram(criteria).output;
        const std::string id = found.substr(0, found.find('\n'));
        if (!id.empty() && id != previous) return id;
        std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no key press dialog appeared";
    return "";
}

const std::vector<std::string> byTitle{"--name", "^Press and release a key to test\\.$"};

// Without a window manager nobody gives a new window the input focus, and key events go to
// the focus window.
void Focus(const std::string& window) { Xdotool({"windowfocus", "--sync", window}); }

void Click(const std::string& window, WindowPoint point) {
    Xdotool({"mousemove", "--window", window, std::to_string(point.x), std::to_string(point.y), "click", "1"});
}

// What a window manager sends when the user closes a window.
void CloseAsWindowManager(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = std::stoul(window);
    message.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    message.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, message.xclient.window, False, NoEventMask, &message);
    XSync(display, False);
    XCloseDisplay(display);
}

// Key a, then Pass: what a user does who found the keyboard working.
void PressAKeyAndPass(const std::string& window) {
    Focus(window);
    Xdotool({"key", "a"});
    Click(window, passButtonPoint);
}

struct Result {
    explicit Result(const std::string& xml) : text(xml) { root = ParseXml(document, xml); }
    std::string State() const { return root.attribute("currentState").value(); }
    std::vector<std::string> ErrorKeys() const {
        std::vector<std::string> keys;
        for (pugi::xml_node error : root.children("error")) keys.emplace_back(error.attribute("key").value());
        return keys;
    }
    std::string text;
    pugi::xml_document document;
    pugi::xml_node root;
};

// The library identified the keyboard; a run goes on a command thread of its own, as the
// host's command thread runs it, while the test acts as the user.
class KeypressRunTest : public LibraryTest {
protected:
    void SetUp() override {
        VirtualDisplay::ForProcess();
        LibraryTest::SetUp();
        library.Execute("<id component=\"libkestrin.so\"/>");
    }
    void TearDown() override {
        if (run.valid()) Finish();
        LibraryTest::TearDown();
    }
    void Start(const char* retries) {
        run = std::async(std::launch::async, [this, retries] {
            return library.Execute(std::string(runKeypressTest) + "retries=\"" + retries + "\"/>");
        });
    }
    // The run's result. A dialog still open after 30 seconds is destroyed so that the run
    // ends; a run that does not end even then ends the test process.
    std::string Finish() {
        if (run.wait_for(30s) != std::future_status::ready) {
            ADD_FAILURE() << "the run did not end; its dialog is destroyed";
            RunProgram({"xdotool", "search", "--name", byTitle[1], "windowclose"});
            if (run.wait_for(10s) != std::future_status::ready) std::abort();
        }
        return run.get();
    }

    std::future<std::string> run;
};

// The reply the host printed on its standard output whose root element is named root; each
// reply is a document of its own that begins on a new line.
std::string ReplySection(const std::string& out, const std::string& root) {
    const std::size_t start = out.rfind("<" + root, 0) == 0 ? 0 : out.find("\n<" + root);
    if (start == std::string::npos) return "";
    std::size_t end = start;
    do {
        end = out.find("\n<", end + 1);
    } while (end != std::string::npos && out.compare(end, 3, "\n</") == 0);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> HostRunningTheTest(std::vector<std::string> more = {}) {
    std::vector<std::string> argv{KESTRIN_HOST, "--quiet-events", "--identify", "--run-test",
                                  "keyboard0:keypressTest", "--retries", "0"};
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
}

}  // namespace

TEST_F(KeypressRunTest, AKeyAndThenPassPasses) {
    Start("0");
    PressAKeyAndPass(FindDialog(byTitle));
    const Result result(Finish());
    EXPECT_EQ(result.State(), "passed") << result.text;
    EXPECT_TRUE(result.ErrorKeys().empty()) << result.text;
}

TEST_F(KeypressRunTest, FailAndClosingTheWindowFailWithKeypressFailed) {
    const std::function<void(const std::string&)> endings[] = {
        [](const std::string& window) { Click(window, failButtonPoint); }, &CloseAsWindowManager};
    for (const auto& end : endings) {
        Start("0");
        const std::string window = FindDialog(byTitle);
        Focus(window);
        Xdotool({"key", "a"});
        end(window);
        const Result result(Finish());
        EXPECT_EQ(result.State(), "failed") << result.text;
        EXPECT_EQ(result.ErrorKeys(), std::vector<std::string>{"Keypress failed"}) << result.text;
    }
}

TEST_F(KeypressRunTest, AFailedTryOpensANewDialog) {
    Start("1");
    const std::string first = FindDialog(byTitle);
    Click(first, failButtonPoint);
    PressAKeyAndPass(FindDialog(byTitle, first));
    const Result result(Finish());
    EXPECT_EQ(result.State(), "passed") << result.text;
}

TEST(KeypressHostTest, TheDialogDestroyedByAnotherClientFailsTheTryAndTheHostGoesOn) {
    VirtualDisplay::ForProcess();
    ChildProcess host(HostRunningTheTest({"--diag-version"}));
    const std::string window = FindDialog({"--pid", std::to_string(host.Pid())});
    // With the focus on it, the window's loss of focus arrives after it is gone.
    Focus(window);
    Xdotool({"windowclose", window});
    EXPECT_EQ(host.Wait(30s), 1) << "a failed test; " << host.Errors();
    const std::string out = host.Output();
    EXPECT_NE(ReplySection(out, "testResult").find("key=\"Keypress failed\""), std::string::npos) << out;
    EXPECT_NE(ReplySection(out, "diagVersion").find("<diagVersion>"), std::string::npos) << out;
}

// The X server ends while the dialog is shown (restarted, or the ssh -X connection dropped): the
// try fails saying so, the host lives on and saves its state, and a later key press test fails
// at once, as without a display, since GTK+ would only ever use the display that is gone.
TEST(KeypressHostTest, TheDisplayGoingAwayUnderTheDialogFailsTheTryAndTheHostGoesOn) {
    const ScratchDirectory scratch("display-lost");
    const std::filesystem::path state = scratch.Path() / "kb.state";
    std::optional<VirtualDisplay> display(std::in_place);
    ChildProcess host(HostRunningTheTest({"--state", state.string(), "--run-test", "keyboard0:keypressTest"}));
    FindDialog({"--pid", std::to_string(host.Pid())});
    display->Kill();
    display.reset();
    EXPECT_EQ(host.Wait(30s), 1) << "a failed test; " << host.Errors();
    const std::string out = host.Output();
    const std::string lost = ReplySection(out, "testResult");
    EXPECT_NE(lost.find("key=\"The connection to the window system was lost\""), std::string::npos) << out;
    const std::string later = ReplySection(out.substr(out.find(lost) + lost.size()), "testResult");
    EXPECT_NE(later.find("key=\"Keypress failed\""), std::string::npos) << out;
    EXPECT_EQ(host.Errors().find("Fatal IO error"), std::string::npos) << host.Errors();
    EXPECT_NE(FileText(state).find("keypressTest"), std::string::npos) << "the state is saved\n" << host.Errors();
}

TEST(KeypressHostTest, WithoutADisplayTheTryFailsAtOnce) {
    ChildProcess host(HostRunningTheTest(), {"DISPLAY"});
    EXPECT_EQ(host.Wait(30s), 1) << "a failed test; " << host.Errors();
    EXPECT_NE(ReplySection(host.Output(), "testResult").find("key=\"Keypress failed\""), std::string::npos)
        << host.Output();
}

TEST(KeypressHostTest, AKeypressTestRestoredFromTheStateFileRuns) {
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("kestrin-keypress-" + std::to_string(getpid()) + ".state");
    ChildProcess identify({KESTRIN_HOST, "--quiet-events", "--state", state.string(), "--identify"});
    ASSERT_EQ(identify.Wait(30s), 0) << identify.Output() << identify.Errors();
    // No identification this time: the test is the one read back. Without a display it fails
    // at once, as a test that ran.
    ChildProcess restored({KESTRIN_HOST, "--quiet-events", "--state", state.string(), "--run-test",
                           "keyboard0:keypressTest", "--retries", "0"},
                          {"DISPLAY"});
    EXPECT_EQ(restored.Wait(30s), 1);
    EXPECT_NE(ReplySection(restored.Output(), "testResult").find("key=\"Keypress failed\""), std::string::npos)
        << restored.Output();
    std::filesystem::remove(state);
}
