// The LED test run from kestrin-host as a person runs it, with the console simulation preloaded
// into the host process: the answer given on the command line decides the result, and the
// keyboard LEDs end as they began.
#include <dlfcn.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/SimulatedConsole.h"
#include "support/ChildProcess.h"
#include "support/ConsoleSimulationPreload.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned char numLockOnly = 0x02;
constexpr auto hostTimeLimit = std::chrono::milliseconds(60000);
// What the host itself does with the console before a --run-test of the LED test.
const std::vector<std::string> hostProbe{"open /dev/console", "KDGETLED -> 2", "close"};

// kestrin-host with arguments, stdin empty (no prompt waits for a person), its standard output
// and error captured; the current environment, which carries the simulation's settings. A host
// that hangs is killed.
ProgramRun RunHost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESTRIN_HOST);
    ChildProcess host(std::move(arguments));
    const int exitCode = host.Wait(hostTimeLimit);
    return {exitCode, host.Output() + host.Errors()};
}

// The test result the host printed (the first one).
pugi::xml_node TestResult(pugi::xml_document& document, const std::string& out) {
    const std::size_t begin = out.find("<testResult ");
    const std::size_t end = out.find("</testResult>", begin);
    if (begin == std::string::npos || end == std::string::npos) return {};
    document.load_string(out.substr(begin, end + std::strlen("</testResult>") - begin).c_str());
    return document.document_element();
}

}  // namespace

TEST(LEDTestEndToEnd, TheAnswerDecidesAndTheLedsEndAsTheyBegan) {
    enum class Mode { plain, remote, superLed };
    const struct {
        Mode mode;
        const char* answer;
        int exitCode;
        const char* state;
        const char* error;
    } cases[] = {{Mode::plain, "0", 0, "passed", ""},
                 {Mode::plain, "1", 1, "failed", "Keyboard LED"},
                 {Mode::plain, "No", 1, "failed", "Keyboard LED"},
                 // Not one of the options: dismissed, read as cancelled by the user, not answered.
                 {Mode::plain, "2", 3, "failed", "Test cancelled by user"},
                 {Mode::remote, "0", 0, "passed", ""},
                 {Mode::superLed, "0", 0, "passed", ""},
                 {Mode::superLed, "3", 1, "failed", "Keyboard LED"}};
    const ScopedEnvironmentVariable preload("LD_PRELOAD", ConsoleSimulationPreload().c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer ") + c.answer + (c.mode == Mode::remote     ? ", remote"
                                                           : c.mode == Mode::superLed ? ", Super LED"
                                                                                      : ""));
        const SimulatedConsole console(numLockOnly);
        const ScopedEnvironmentVariable remote("KELVODIAGSREMOTE", c.mode == Mode::remote ? "1" : nullptr);
        // Identification finds the keyboard (a PS/2 one when the kernel lists no USB keyboard);
        // one try, so that the answer given is the one that counts.
        std::vector<std::string> arguments{"--identify", "--answer", c.answer, "--quiet-events"};
        if (c.mode == Mode::superLed) {
            arguments.insert(arguments.end(), {"--command", "<runTest device=\"keyboard0\" test=\"ledTest\" "
                                                            "retries=\"0\" superLedTest=\"1\"/>"});
        } else {
            arguments.insert(arguments.end(), {"--run-test", "keyboard0:ledTest", "--retries", "0"});
        }
        const ProgramRun run = RunHost(arguments);
        EXPECT_EQ(run.status, c.exitCode) << run.output;
        const char* question = c.mode == Mode::plain    ? "Are all keyboard LEDs on or blinking?"
                               : c.mode == Mode::remote ? "Remote connection detected."
                                                        : "Select the device that its LED is blinking";
        EXPECT_NE(run.output.find(question), std::string::npos) << run.output;
        pugi::xml_document document;
        const pugi::xml_node result = TestResult(document, run.output);
        EXPECT_STREQ(result.attribute("currentState").value(), c.state) << run.output;
        EXPECT_STREQ(result.child("error").attribute("key").value(), c.error) << run.output;
        std::vector<std::string> calls = console.Calls();
        // Before a --run-test of the LED test the host looks at the console: it reads the LEDs
        // and sets none.
        if (c.mode != Mode::superLed) {
            ASSERT_GE(calls.size(), hostProbe.size()) << run.output;
            EXPECT_TRUE(std::equal(hostProbe.begin(), hostProbe.end(), calls.begin())) << run.output;
            calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(hostProbe.size()));
        }
        if (c.mode == Mode::remote) {
            EXPECT_TRUE(calls.empty()) << "the notice touches no LED";
            continue;
        }
        const std::vector<std::string> begin{"open /dev/console", "KDGETLED -> 2", "KDSETLED 7"};
        const std::vector<std::string> end{"KDSETLED 2", "close"};
        ASSERT_GE(calls.size(), begin.size() + end.size()) << run.output;
        EXPECT_TRUE(std::equal(begin.begin(), begin.end(), calls.begin())) << run.output;
        EXPECT_TRUE(std::equal(end.begin(), end.end(), calls.end() - 2)) << "the LEDs end as they began";
        if (c.mode == Mode::plain) {
            EXPECT_EQ(calls.size(), begin.size() + end.size());
        }
    }
}

// The console path comes back from the state file as it was stored, so it may name anything. A
// FIFO, a regular file or a directory there is not a console: the LED test goes on as with a
// console that cannot be opened (the question is asked and the answer decides) and the host
// ends, where a FIFO used to block the open for good.
TEST(LEDTestEndToEnd, AStateFileNamingSomethingOtherThanAConsoleGivesTheUnopenableConsole) {
    const ScratchDirectory scratch("console-path");
    const fs::path& directory = scratch.Path();
    ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
    std::ofstream(directory / "regular") << "not a console";
    fs::create_directory(directory / "directory");
    const ScopedEnvironmentVariable preload("LD_PRELOAD", ConsoleSimulationPreload().c_str());
    const SimulatedConsole console(numLockOnly);
    for (const char* name : {"fifo", "regular", "directory"}) {
        SCOPED_TRACE(name);
        const fs::path state = directory / "kestrin.state";
        fs::remove(state);
        const ProgramRun identified = RunHost({"--identify", "--quiet-events", "--state", state.string()});
        ASSERT_EQ(identified.status, 0) << identified.output;
        // The keyboard found is on the system console; its stored path now names the file.
        std::ifstream in(state, std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        in.close();
        const std::string stored = std::string("\x0c\0\0\0", 4) + "/dev/console";
        const std::size_t at = bytes.find(stored);
        ASSERT_NE(at, std::string::npos);
        const std::string path = (directory / name).string();
        std::string replacement(4, '\0');
        replacement[0] = static_cast<char>(path.size());
        bytes.replace(at, stored.size(), replacement + path);
        std::ofstream(state, std::ios::binary | std::ios::trunc) << bytes;

        const ProgramRun run = RunHost({"--state", state.string(), "--debug", "--quiet-events", "--run-test",
                                        "keyboard0:ledTest", "--retries", "0", "--answer", "0"});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("Console " + path + " not opened: not a character device"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("Are all keyboard LEDs on or blinking?"), std::string::npos) << run.output;
        pugi::xml_document document;
        EXPECT_STREQ(TestResult(document, run.output).attribute("currentState").value(), "passed") << run.output;
    }
    // Only the host's own look at the console before each of the three runs: no console was
    // opened instead.
    std::vector<std::string> probes;
    for (int run = 0; run < 3; ++run) probes.insert(probes.end(), hostProbe.begin(), hostProbe.end());
    EXPECT_EQ(console.Calls(), probes);
    fs::remove_all(directory);
}

TEST(LEDTestEndToEnd, InGermanTheLogNamesTheEndInGermanAndTheResultKeepsItsState) {
    const ScopedEnvironmentVariable preload("LD_PRELOAD", ConsoleSimulationPreload().c_str());
    const ScopedEnvironmentVariable catalogs("KELVODIAGSLOCALEDIR", nullptr);  // the ones beside the library
    const struct {
        const char* answer;
        const char* state;
        const char* caption;
    } cases[] = {{"0", "passed", "Test bestanden"}, {"1", "failed", "Test fehlgeschlagen"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("answer ") + c.answer);
        const SimulatedConsole console(numLockOnly);
        const ProgramRun run = RunHost({"--language", "de", "--identify", "--answer", c.answer, "--run-test",
                                        "keyboard0:ledTest", "--retries", "0"});
        EXPECT_NE(run.output.find(std::string("[event] ") + c.caption + ": "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string("% ") + c.state), std::string::npos)
            << "the progress event keeps the state\n" << run.output;
        pugi::xml_document document;
        EXPECT_STREQ(TestResult(document, run.output).attribute("currentState").value(), c.state) << run.output;
    }
}
