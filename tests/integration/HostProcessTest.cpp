// kestrin-host as a technician runs it at a terminal and as a production-line script runs it:
// the verdict it gives (exit status and printed result) is true to what the person answered,
// the replies are kept apart from what the person must see, and the state file survives.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "integration/KestrinLibrary.h"
#include "sim/SimulatedConsole.h"
#include "support/GermanLocale.h"
#include "support/HostDocuments.h"
#include "support/ChildProcess.h"
#include "support/ConsoleSimulationPreload.h"
#include "support/Occurrences.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"
#include "support/StrictXml.h"
#include "support/TerminalProcess.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Starts the host program as a child process and judges it from outside, by its exit status, its
// separate output streams and the files it leaves. RunHost covers runs with nobody to answer;
// TerminalProcess covers those where the test types or sends signals, which it does only after the
// awaited text has shown on the screen. ResultState and JsonLines then turn the captured output
// into a verdict. The LED tests also preload a console simulation, whose recorded calls show
// whether the LEDs were put back.
constexpr unsigned char numLockOnly = 0x02;
// An upper bound for each single wait, not a delay: a wait ends as soon as its condition holds.
constexpr auto limit = milliseconds(15000);
constexpr const char* ledQuestion = "Are all keyboard LEDs on or blinking?";
constexpr int failedStatus = 1;
// Expected when a question stays unanswered, a first interrupt arrives or the test is canceled, so
// that a script can tell these from a failed test. Two further statuses appear below as plain
// numbers: 2 for a refused state path and 128 plus the signal for a second interrupt.
constexpr int unfinishedStatus = 3;
constexpr const char* ledWarning = "the LED test cannot set the keyboard LEDs";
constexpr const char* displayWarning = "kestrin-host: no display";

struct HostRun {
    int status;
    std::string out;
    std::string err;
};

// With standard input at its end (/dev/null), no controlling terminal.
HostRun RunHost(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESTRIN_HOST);
    ChildProcess host(std::move(arguments));
    // Waiting comes first, so both streams are read once the host has ended.
    const int status = host.Wait(limit);
    return {status, host.Output(), host.Errors()};
}

// The full command line for TerminalProcess, which is given the program as its first element;
// RunHost adds it by itself.
std::vector<std::string> Host(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KESTRIN_HOST);
    return arguments;
}

// The host's JSON output read as a script reads it: python3 parses each line strictly as UTF-8
// and JSON into o, and body says what to print of it. The console simulation (and a sanitizer
// runtime) is kept out of python3.
ProgramRun JsonLines(const fs::path& directory, const std::string& out, const std::string& body) {
    const fs::path lines = directory / "out.json";
    std::ofstream(lines, std::ios::binary) << out;
    // The body lands inside the for loop, so each of its lines must start with at least four
    // spaces. A line that is not valid UTF-8 or JSON raises an exception, which ends python3 with
    // a nonzero status; callers therefore check the status as well as the output.
    const std::string script =
        "import json, sys\n"
        "for line in open(sys.argv[1], encoding='utf-8', errors='strict'):\n"
        "    o = json.loads(line)\n" + body;
    ChildProcess python({"python3", "-c", script, lines.string()}, {"LD_PRELOAD"});
    const int status = python.Wait(limit);
    // Errors are appended so that a traceback shows up in the failure message. It also means that
    // a caller comparing the whole output demands that python3 wrote no errors.
    return {status, python.Output() + python.Errors()};
}

// Every document well-formed; the state of the first test result ("" when there is none).
std::string ResultState(const std::string& out) {
    for (const std::string& document : HostDocuments(out)) {
        EXPECT_EQ(StrictXml::Check(document), "") << document;
        pugi::xml_document parsed;
        // The first testResult ends the search. One without a currentState gives "" too, as
        // pugixml returns an empty string for a missing attribute.
        if (parsed.load_string(document.c_str()) && std::string(parsed.document_element().name()) == "testResult")
            return parsed.document_element().attribute("currentState").value();
    }
    return "";
}

// Before the LED test the host looks at the console: it reads the LEDs and sets none.
const std::vector<std::string> consoleProbe{"open /dev/console", "KDGETLED -> 2", "close"};

// After the host's look, the LED test's console calls end by writing back the LEDs it found,
// Num Lock only.
void ExpectLedsRestored(const SimulatedConsole& console) {
    const std::vector<std::string> calls = console.Calls();
    // This must be an ASSERT, since the lines below index into the list. The probe takes the first
    // three entries, so at least eight calls are needed.
    ASSERT_GE(calls.size(), consoleProbe.size() + 5u) << testing::PrintToString(calls);
    EXPECT_TRUE(std::equal(consoleProbe.begin(), consoleProbe.end(), calls.begin())) << testing::PrintToString(calls);
    // Index 5, the third call after the probe, lights all three LEDs: 7 is Scroll Lock 1 plus Num
    // Lock 2 plus Caps Lock 4. The 2 written just before the final close is Num Lock alone, the
    // value the probe read.
    EXPECT_EQ(calls[consoleProbe.size() + 2], "KDSETLED 7") << testing::PrintToString(calls);
    EXPECT_EQ(calls[calls.size() - 2], "KDSETLED 2") << testing::PrintToString(calls);
    EXPECT_EQ(calls.back(), "close");
}

class HostProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only a path: no file is created here, so each test starts without a saved state.
        state = directory / "kb.state";
    }
    void TearDown() override { fs::remove_all(directory); }

    ScratchDirectory scratch{"host-process"};
    const fs::path directory = scratch.Path();
    fs::path state;
};

// The LED test on the simulated console of a machine whose keyboard is found by identification.
class HostLedTest : public HostProcessTest {
protected:
    // Set in the test's own environment, from which the host inherits it. The test program is
    // already loaded and is not affected; JsonLines has to keep the variable away from python3.
    ScopedEnvironmentVariable preload{"LD_PRELOAD", ConsoleSimulationPreload().c_str()};
    // Num Lock alone is neither all off nor all on, so writing back what was found can't be
    // confused with switching every LED off or leaving them all lit.
    SimulatedConsole console{numLockOnly};
};

TEST_F(HostLedTest, APromptNobodyAnsweredNeverPasses) {
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string refused;  // the answer the host must name
    };
    const std::vector<std::string> led{"--identify", "--quiet-events", "--run-test", "keyboard0:ledTest"};
    // Works on a copy, so the cases don't pile their options onto the shared list.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = led;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    // Answer 1 means No. In the two cases where it is used up, the failed attempt is repeated and
    // the question comes again with no value left, so the run must end unfinished, not failed.
    const Case cases[] = {
        {"standard input at its end", with({"--retries", "0"}), ""},
        {"--answer values used up", with({"--answer", "1"}), ""},
        {"--answer values used up before a retry", with({"--answer", "1", "--retries", "2"}), ""},
        {"an answer that is not an option", with({"--answer", "5", "--retries", "0"}), "'5'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HostRun run = RunHost(c.arguments);
        EXPECT_EQ(run.status, unfinishedStatus) << run.out << run.err;
        const std::string result = ResultState(run.out);
        // Two conditions, because an empty state would also differ from "passed": a result must
        // have been printed, and it must not be a pass. Which other state it names is left open.
        EXPECT_NE(result, "") << run.out;
        EXPECT_NE(result, "passed") << run.out;
        // Without a terminal the question goes to standard error, where someone reading the log
        // can still find it.
        EXPECT_NE(run.err.find(ledQuestion), std::string::npos) << run.err;
        if (!c.refused.empty()) {
            EXPECT_NE(run.err.find(c.refused), std::string::npos) << run.err;
        }
        ExpectLedsRestored(console);
    }
}

TEST_F(HostLedTest, AtTheTerminalTheTypedAnswerDecides) {
    struct Case {
        std::vector<std::string> typed;  // lines typed after the question shows
        int status;
        const char* result;
        const char* refused;  // named by the host before it asks again
    };
    // The option number and its label both count, in either case of letters: "0" and "yes" pass,
    // "NO" fails. Anything else is named and the question is put again, so "5" followed by "Yes"
    // still passes. End of input gives no verdict, hence the null result.
    const Case cases[] = {
        {{"0\n"}, 0, "passed", nullptr},
        {{"yes\n"}, 0, "passed", nullptr},
        {{"NO\n"}, failedStatus, "failed", nullptr},
        {{"5\n", "Yes\n"}, 0, "passed", "'5'"},
        {{"maybe\n", "1\n"}, failedStatus, "failed", "'maybe'"},
        {{"\x04"}, unfinishedStatus, nullptr, nullptr},  // Ctrl-D
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.typed));
        // Standard output is captured apart from the terminal, so the replies can be searched
        // without the text the person sees.
        TerminalProcess host(Host({"--identify", "--run-test", "keyboard0:ledTest", "--retries", "0"}),
                             {.output = true, .errors = false});
        for (const std::string& line : c.typed) {
            ASSERT_TRUE(host.WaitFor("> ", limit)) << host.Screen();
            ASSERT_TRUE(host.WaitFor(ledQuestion, limit)) << host.Screen();
            host.Type(line);
            // Compares addresses, not text, so only the last element counts as last even if two
            // lines were equal. Every line before it must be a refused one, so a case with several
            // lines needs refused to be set.
            if (&line != &c.typed.back()) {
                ASSERT_TRUE(host.WaitFor(c.refused, limit)) << host.Screen();
            }
        }
        EXPECT_EQ(host.Wait(limit), c.status) << host.Screen() << host.Output();
        const std::string result = ResultState(host.Output());
        // Null stands for "anything but passed", an absent result included, and it must not reach
        // the comparison with a string.
        if (c.result != nullptr) {
            EXPECT_EQ(result, c.result) << host.Output();
        } else {
            EXPECT_NE(result, "passed") << host.Output();
        }
        EXPECT_EQ(host.Output().find(ledQuestion), std::string::npos) << "the question is not a reply";
        ExpectLedsRestored(console);
    }
}

// A saved state survives a crash at any moment: the new file is written and synced before it
// is renamed over the old one, and the directory is synced after the rename (as the save
// recorder, preloaded into the host, sees the calls on the state file).
TEST_F(HostLedTest, TheStateIsWrittenAndSyncedBeforeItsRenameAndTheDirectoryAfter) {
    const fs::path log = directory / "save.log";
    const std::string preload = ConsoleSimulationPreload() + ":" + KESTRIN_SAVE_RECORDER;
    const ScopedEnvironmentVariable recorder("LD_PRELOAD", preload.c_str());
    const ScopedEnvironmentVariable target("KESTRIN_SAVE_TARGET", state.c_str());
    const ScopedEnvironmentVariable saveLog("KESTRIN_SAVE_LOG", log.c_str());
    for (const char* round : {"a new state file", "one saved before"}) {
        SCOPED_TRACE(round);
        fs::remove(log);
        const HostRun run = RunHost({"--state", state.string(), "--identify", "--quiet-events"});
        EXPECT_EQ(run.status, 0) << run.err;
        // Consecutive writes are one step of the order.
        std::string steps;
        std::istringstream calls(FileText(log));
        for (std::string call; std::getline(calls, call);)
            if (!(call == "write" && steps.ends_with("write\n"))) steps += call + "\n";
        EXPECT_EQ(steps, "create\nwrite\nfsync file\nrename\nfsync directory\n");
    }
}

// The host started by bash with its streams arranged by script, which runs the host as "$@"
// (its standard output and error, where not arranged, in the run's files); only the host gets
// the console simulation.
HostRun RunHostThrough(const std::string& script, std::vector<std::string> arguments) {
    std::vector<std::string> argv{"bash", "-c", "preload=$1; shift; " + script, "bash", getenv("LD_PRELOAD"),
                                  KESTRIN_HOST};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess host(argv, {"LD_PRELOAD"});
    const int status = host.Wait(limit);
    return {status, host.Output(), host.Errors()};
}

// Whatever the LED test did, the LEDs end as the console had them.
void ExpectLedsAsTheyWere(const SimulatedConsole& console) {
    std::string last = "KDSETLED 2";
    for (const std::string& call : console.Calls())
        if (call.rfind("KDSETLED ", 0) == 0) last = call;
    EXPECT_EQ(last, "KDSETLED 2") << testing::PrintToString(console.Calls());
}

// Closed, full and abandoned standard streams: the host ends by itself, says once what it lost,
// leaves the LEDs as they were and saves the state; a lost reply is a failure.
TEST_F(HostLedTest, ClosedFullAndAbandonedStreamsEndTheRunAndSaveTheState) {
    constexpr const char* lost = "kestrin-host: the replies cannot be written to standard output";
    struct Case {
        const char* what;
        const char* script;
        const char* format;
        int status;
        const char* said;  // once on standard error
        bool answersOnInput = false;  // the script answers the question, not --answer
    };
    const Case cases[] = {
        {"standard input closed", "LD_PRELOAD=$preload exec \"$@\" <&-", "xml", unfinishedStatus,
         "kestrin-host: no input left"},
        {"standard output closed", "LD_PRELOAD=$preload exec \"$@\" >&-", "xml", failedStatus, "Bad file descriptor"},
        {"standard output full", "LD_PRELOAD=$preload exec \"$@\" >/dev/full", "xml", failedStatus,
         "No space left on device"},
        // The question is answered on standard input once the reader has read one line and gone,
        // so that the host cannot have written everything before: the answer waits at a FIFO,
        // which the reader opens once it is done (the two meet there however early the host ends).
        {"a reader that goes away",
         "gone=$(mktemp -d)/gone; mkfifo \"$gone\"; LD_PRELOAD=$preload \"$@\" < <(: <\"$gone\"; echo 0) | "
         "{ head -n 1; : >\"$gone\"; }; status=${PIPESTATUS[0]}; rm -r \"${gone%/gone}\"; exit \"$status\"",
         "json", failedStatus, "Broken pipe", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(state);
        const bool answered = c.status == failedStatus;
        std::vector<std::string> arguments{"--format", c.format, "--state", state.string(), "--run-test",
                                           "keyboard0:ledTest", "--retries", "0"};
        if (answered && !c.answersOnInput) arguments.insert(arguments.end(), {"--answer", "0"});
        const HostRun run = RunHostThrough(c.script, arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(Occurrences(run.err, c.said), 1u) << run.err;
        EXPECT_EQ(Occurrences(run.err, lost), answered ? 1u : 0u) << run.err;
        EXPECT_TRUE(fs::is_regular_file(state)) << run.err;
        ExpectLedsAsTheyWere(console);
    }
    const HostRun help = RunHostThrough("exec \"$@\" >/dev/full", {"--help"});
    EXPECT_EQ(help.status, failedStatus);
    EXPECT_EQ(Occurrences(help.err, lost), 1u) << help.err;
}

// Started with standard input closed, the host still hears the person at the terminal.
TEST_F(HostLedTest, WithStandardInputClosedTheAnswerTypedAtTheTerminalCounts) {
    std::vector<std::string> arguments{"/bin/sh", "-c", "exec \"$0\" \"$@\" <&-"};
    for (const std::string& word : Host({"--identify", "--run-test", "keyboard0:ledTest", "--retries", "0"}))
        arguments.push_back(word);
    TerminalProcess host(arguments, {.output = true, .errors = false});
    ASSERT_TRUE(host.WaitFor(ledQuestion, limit)) << host.Screen();
    ASSERT_TRUE(host.WaitFor("> ", limit)) << host.Screen();
    host.Type("0\n");
    EXPECT_EQ(host.Wait(limit), 0) << host.Screen() << host.Output();
    EXPECT_EQ(ResultState(host.Output()), "passed") << host.Output();
    ExpectLedsRestored(console);
}

// An interrupt once every command is answered cuts nothing short: the pass stands, the state is
// saved, and nothing is said to be cancelled.
TEST_F(HostLedTest, AnInterruptWhileTheStateIsSavedLeavesThePassStanding) {
    const ScopedEnvironmentVariable interrupt("KESTRIN_SIM_SIGNAL_AT_SAVE", std::to_string(SIGINT).c_str());
    const HostRun run = RunHost({"--identify", "--quiet-events", "--state", state.string(), "--run-test",
                                 "keyboard0:ledTest", "--retries", "0", "--answer", "0"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ResultState(run.out), "passed") << run.out;
    EXPECT_EQ(run.err.find("cancelling"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_regular_file(state)) << run.err;
    ExpectLedsRestored(console);
}

TEST_F(HostLedTest, AnInterruptDuringTheQuestionRestoresTheLedsAndSavesTheState) {
    struct Case {
        const char* what;
        int signal;  // 0: Ctrl-C typed on the terminal
    };
    for (const Case& c : {Case{"Ctrl-C", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}}) {
        SCOPED_TRACE(c.what);
        // A file saved by the previous case would otherwise satisfy the check that this interrupt
        // saved the state.
        fs::remove(state);
        TerminalProcess host(Host({"--identify", "--state", state.string(), "--run-test", "keyboard0:ledTest"}),
                             {.output = true, .errors = false});
        ASSERT_TRUE(host.WaitFor(ledQuestion, limit)) << host.Screen();
        // The signal is sent only once both the question and its input mark have shown, so it
        // arrives while the host is waiting for an answer.
        ASSERT_TRUE(host.WaitFor("> ", limit)) << host.Screen();
        if (c.signal == 0) {
            // The terminal turns this byte into SIGINT for the host, the way a real key press
            // arrives. Whichever signal it is, a single one must give the unfinished status, not
            // 128 plus its number.
            host.Type("\x03");
        } else {
            host.Signal(c.signal);
        }
        EXPECT_EQ(host.Wait(limit), unfinishedStatus) << host.Screen() << host.Output();
        const std::string result = ResultState(host.Output());
        EXPECT_NE(result, "") << host.Output();
        EXPECT_NE(result, "passed") << host.Output();
        EXPECT_TRUE(fs::is_regular_file(state)) << host.Screen();
        ExpectLedsRestored(console);
    }
}

TEST_F(HostLedTest, TheFirstRunIdentifiesTheKeyboardItself) {
    // There is no --identify here, unlike in the other LED tests: the host has to find keyboard0
    // without being told to look.
    const std::vector<std::string> ledTest{"--run-test", "keyboard0:ledTest", "--retries", "0",
                                           "--answer",   "0",                 "--state",   state.string()};
    // No state file at all.
    std::vector<std::string> arguments = ledTest;
    const HostRun fresh = RunHost(arguments);
    EXPECT_EQ(fresh.status, 0) << fresh.out << fresh.err;
    EXPECT_EQ(ResultState(fresh.out), "passed") << fresh.out << fresh.err;
    // A state file that knows no keyboard.
    fs::remove(state);
    // Asking for the version identifies no keyboard but still saves a state. The check that the
    // file exists makes sure the next run starts from such a file and doesn't repeat the first
    // case.
    const HostRun empty = RunHost({"--state", state.string(), "--command", "<getDiagVersion/>"});
    ASSERT_EQ(empty.status, 0) << empty.out << empty.err;
    ASSERT_TRUE(fs::exists(state));
    const HostRun known = RunHost(arguments);
    EXPECT_EQ(known.status, 0) << known.out << known.err;
    EXPECT_EQ(ResultState(known.out), "passed") << known.out << known.err;
}

TEST_F(HostLedTest, WithStandardOutputRedirectedTheQuestionStillReachesThePerson) {
    // With both streams captured, the screen holds only what the host writes to the terminal
    // itself. That is how the test tells a question asked there from one written to standard
    // error.
    TerminalProcess host(Host({"--identify", "--run-test", "keyboard0:ledTest", "--retries", "0"}),
                         {.output = true, .errors = true});
    ASSERT_TRUE(host.WaitFor(ledQuestion, limit)) << host.Screen();
    ASSERT_TRUE(host.WaitFor("> ", limit)) << host.Screen();
    host.Type("0\n");
    EXPECT_EQ(host.Wait(limit), 0) << host.Screen() << host.Errors();
    const std::string out = host.Output();
    EXPECT_EQ(ResultState(out), "passed") << out;
    // ResultState stops at the first test result; this loop also covers the documents after it.
    for (const std::string& document : HostDocuments(out)) EXPECT_EQ(StrictXml::Check(document), "") << document;
    EXPECT_EQ(out.find(ledQuestion), std::string::npos) << out;
    EXPECT_NE(host.Screen().find("0) Yes"), std::string::npos) << host.Screen();
    EXPECT_EQ(host.Errors().find("0) Yes"), std::string::npos) << "asked on the terminal, not on stderr";
    EXPECT_NE(host.Errors().find("Device Discovery Started"), std::string::npos) << "events go to stderr";
}

TEST_F(HostLedTest, SummaryAndJsonFormats) {
    const std::vector<std::string> ledTest{"--identify", "--run-test", "keyboard0:ledTest", "--retries", "0",
                                           "--answer",   "0"};
    std::vector<std::string> summary = ledTest;
    summary.insert(summary.end(), {"--format", "summary"});
    const HostRun people = RunHost(summary);
    EXPECT_EQ(people.status, 0) << people.err;
    // Compared as a whole: one line for the test, with no events or other replies around it,
    // although events are not silenced here.
    EXPECT_EQ(people.out, "keyboard0 ledTest passed\n");

    std::vector<std::string> json = ledTest;
    json.insert(json.end(), {"--format", "json"});
    const HostRun machine = RunHost(json);
    EXPECT_EQ(machine.status, 0) << machine.err;
    // Every line one JSON object; what a script reads from it.
    const ProgramRun parsed = JsonLines(
        directory, machine.out,
        "    if 'reply' in o and o.get('test'): print('reply', o['device'], o['test'], o['state'], o['verdict'])\n"
        "    elif 'event' in o: print('event')\n");
    EXPECT_EQ(parsed.status, 0) << machine.out;
    // The four fields are the device, test, state and verdict of the one reply that names a test.
    // A search is used because event lines are printed as well.
    EXPECT_NE(parsed.output.find("reply keyboard0 ledTest passed success\n"), std::string::npos) << parsed.output;
    EXPECT_NE(parsed.output.find("event\n"), std::string::npos) << parsed.output;
}

// What a station's script reads of the json format, judged by python's json: every line a
// record of a known type with a UTC time, the identification's device, the prompt and who
// answered it, the result, and a last summary whose counts and exit status are the run's.
constexpr const char* readJsonRecords = R"(    import re
    assert o['type'] in ('reply', 'result', 'event', 'prompt', 'summary'), o
    assert re.fullmatch(r'\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z', o['time']), o
    if o['type'] == 'reply' and o['command'] == 'id':
        d = o['devices'][0]
        print('reply', d['name'], d['class'], d['description'], ','.join(d['tests']), d['type'] == d['properties']['Type'])
    elif o['type'] == 'prompt':
        a = o['answer']
        print('prompt', o['device'], o['test'], [x['caption'] for x in o['options']], a['by'], a['number'], a['caption'])
    elif o['type'] == 'result':
        e = o['error'] or {}
        print('result', o['device'], o['test'], o['state'], o['verdict'], o['outcome'], o['percent'], o['loop'],
              e.get('key'), o['processor'] is None or isinstance(o['processor'], int), '<testResult' in o['reply'])
    elif o['type'] == 'summary':
        print('summary', o['replies'], o['tests'], o['passed'], o['failed'], o['unfinished'], o['errors'], o['verdict'],
              o['exit'])
)";

TEST_F(HostLedTest, JsonRecordsSayWhatHappenedWithoutXml) {
    const std::string identified = "reply keyboard0 kbDevice PS/2 Keyboard ledTest,keypressTest True\n";
    const std::string prompt = "prompt keyboard0 ledTest ['Yes', 'No'] ";
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        int status;
        std::string records;
    };
    const Case cases[] = {
        {"passed", {"--answer", "Yes"}, 0,
         identified + prompt + "--answer 0 Yes\n" + "result keyboard0 ledTest passed success passed 100 0 None True True\n" +
             "summary 2 1 1 0 0 0 success 0\n"},
        {"failed", {"--answer", "1"}, failedStatus,
         identified + prompt + "--answer 1 No\n" +
             "result keyboard0 ledTest failed failure failed 100 0 Keyboard LED True True\n" +
             "summary 2 1 0 1 0 0 failure 1\n"},
        {"dismissed", {}, unfinishedStatus,
         identified + prompt + "dismissed None None\n" +
             "result keyboard0 ledTest failed unfinished not-answered 100 0 Test cancelled by user True True\n" +
             "summary 2 1 0 0 1 0 unfinished 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments{"--format", "json", "--identify", "--run-test", "keyboard0:ledTest",
                                           "--retries", "0"};
        arguments.insert(arguments.end(), c.answers.begin(), c.answers.end());
        const HostRun run = RunHost(arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        const ProgramRun read = JsonLines(directory, run.out, readJsonRecords);
        EXPECT_EQ(read.status, 0) << read.output << run.out;
        EXPECT_EQ(read.output, c.records) << run.out;
    }

    TerminalProcess interrupted(Host({"--format", "json", "--identify", "--run-test", "keyboard0:ledTest"}),
                                {.output = true, .errors = false});
    ASSERT_TRUE(interrupted.WaitFor(ledQuestion, limit)) << interrupted.Screen();
    ASSERT_TRUE(interrupted.WaitFor("> ", limit)) << interrupted.Screen();
    interrupted.Signal(SIGTERM);
    EXPECT_EQ(interrupted.Wait(limit), unfinishedStatus) << interrupted.Screen();
    const ProgramRun read = JsonLines(directory, interrupted.Output(), readJsonRecords);
    EXPECT_EQ(read.status, 0) << read.output << interrupted.Output();
    EXPECT_NE(read.output.find(prompt + "dismissed None None\n"), std::string::npos) << read.output;
    EXPECT_NE(read.output.find("summary 2 1 0 0 1 0 unfinished 3\n"), std::string::npos) << read.output;

    const HostRun usage = RunHost({"--format", "json", "--frobnicate"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "") << "a usage error runs nothing, so there is nothing to record";
}

// The README's jq example, run as it stands: a prompt nobody answers is not-answered, exit 3.
TEST_F(HostLedTest, TheReadmesJqExampleSaysWhatEachTestCameTo) {
    const std::string readme = FileText(fs::path(KESTRIN_SOURCE_DIR) / "README.md");
    const std::size_t marker = readme.find("<!-- jq-example -->\n```sh\n");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t start = readme.find("```sh\n", marker) + 6;
    const std::string example = readme.substr(start, readme.find('\n', start) - start);
    const HostRun run =
        RunHostThrough("host=$1; kestrin-host() { LD_PRELOAD=$preload \"$host\" \"$@\"; }; " + example, {});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "keyboard0 ledTest not-answered\nexit 3\n") << example << "\n" << run.err;
}

// A JUnit report as a CI server reads it: valid by the JUnit schema (xmllint), then the suite's
// counts and each testcase's name and outcome ("NAME" passed, "NAME failure TYPE", "NAME
// skipped MESSAGE", "NAME error TYPE"), one a line.
std::string JUnitRead(const fs::path& directory, const std::string& report) {
    const fs::path file = directory / "report.xml";
    std::ofstream(file, std::ios::binary) << report;
    const ProgramRun schema = RunProgram(
        {"xmllint", "--noout", "--schema", (fs::path(KESTRIN_TEST_FIXTURES) / "junit.xsd").string(), file.string()});
    EXPECT_EQ(schema.status, 0) << report;
    const StrictDocument document = StrictXml::Parse(report);
    EXPECT_EQ(document.error, "") << report;
    const StrictElement& suite = document.root;
    std::string read = suite.name + " " + suite.Attribute("tests") + " " + suite.Attribute("failures") + " " +
                       suite.Attribute("errors") + " " + suite.Attribute("skipped") + "\n";
    for (const StrictElement& testcase : suite.children) {
        if (testcase.name != "testcase") continue;
        read += testcase.Attribute("name");
        for (const StrictElement& outcome : testcase.children)
            if (outcome.name != "system-out") {
                read += " " + outcome.name + " " +
                        (outcome.name == "skipped" ? outcome.Attribute("message") : outcome.Attribute("type"));
            }
        read += "\n";
    }
    return read;
}

// A TAP report as a TAP 14 consumer reads it (tap-parser): whether it is ok, then each test
// point's number, name, ok and skip reason, and its YAML block's state and outcome.
std::string TapRead(const fs::path& directory, const std::string& report) {
    const fs::path file = directory / "report.tap";
    std::ofstream(file, std::ios::binary) << report;
    const std::string script =
        "import json, subprocess, sys\n"
        "events = json.loads(subprocess.run(['tap-parser', '-j'], stdin=open(sys.argv[1]), capture_output=True,\n"
        "                                   env={'NODE_PATH': '/usr/share/nodejs', 'PATH': '/usr/bin:/bin'}).stdout)\n"
        "for kind, value in events:\n"
        "    if kind == 'version': print('version', value)\n"
        "    if kind == 'assert':\n"
        "        d = value.get('diag', {})\n"
        "        print(value['id'], value['name'], value['ok'], value.get('skip'), d.get('state'), d.get('outcome'))\n"
        "    if kind == 'complete': print('complete', value['ok'], value['count'], value['pass'], value['fail'])\n";
    ChildProcess python({"python3", "-c", script, file.string()}, {"LD_PRELOAD"});
    EXPECT_EQ(python.Wait(limit), 0) << python.Errors() << report;
    return python.Output();
}

// The junit and tap formats for a pass, a failure, a prompt nobody answered, an interrupt and a
// usage error, judged by a JUnit schema and a TAP 14 consumer; a test that was not answered is
// skipped in JUnit and not ok in TAP, and never makes a report ok.
TEST_F(HostLedTest, JUnitAndTapReportsAreReadByTheirOwnTools) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        int status;
        std::string junit;
        std::string tap;
    };
    const Case cases[] = {
        {"passed", {"--answer", "Yes"}, 0, "testsuite 1 0 0 0\nkeyboard0.ledTest\n",
         "version 14\n1 keyboard0.ledTest True None passed passed\ncomplete True 1 1 0\n"},
        {"failed", {"--answer", "No"}, failedStatus, "testsuite 1 1 0 0\nkeyboard0.ledTest failure Keyboard LED\n",
         "version 14\n1 keyboard0.ledTest False None failed failed\ncomplete False 1 0 1\n"},
        {"dismissed", {}, unfinishedStatus, "testsuite 1 0 0 1\nkeyboard0.ledTest skipped not-answered: PS/2 Keyboard, "
                                            "Test cancelled by user, Ran on CPU ",
         "version 14\n1 keyboard0.ledTest False None failed not-answered\ncomplete False 1 0 1\n"},
    };
    for (const char* format : {"junit", "tap"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format) + ", " + c.what);
            std::vector<std::string> arguments{"--format", format, "--run-test", "keyboard0:ledTest", "--retries", "0"};
            arguments.insert(arguments.end(), c.answers.begin(), c.answers.end());
            const HostRun run = RunHost(arguments);
            EXPECT_EQ(run.status, c.status) << run.err;
            if (std::string(format) == "junit") {
                EXPECT_EQ(JUnitRead(directory, run.out).rfind(c.junit, 0), 0u) << run.out;
            } else {
                EXPECT_EQ(TapRead(directory, run.out), c.tap) << run.out;
            }
        }
    }

    for (const char* format : {"junit", "tap"}) {
        SCOPED_TRACE(std::string(format) + ", interrupted");
        TerminalProcess interrupted(Host({"--format", format, "--run-test", "keyboard0:ledTest", "--retries", "0"}),
                                    {.output = true, .errors = false});
        ASSERT_TRUE(interrupted.WaitFor(ledQuestion, limit)) << interrupted.Screen();
        ASSERT_TRUE(interrupted.WaitFor("> ", limit)) << interrupted.Screen();
        interrupted.Signal(SIGINT);
        EXPECT_EQ(interrupted.Wait(limit), unfinishedStatus) << interrupted.Screen();
        const std::string read = std::string(format) == "junit" ? JUnitRead(directory, interrupted.Output())
                                                                : TapRead(directory, interrupted.Output());
        EXPECT_NE(read.find("not-answered"), std::string::npos) << read;
    }

    const HostRun junit = RunHost({"--format", "junit", "--frobnicate"});
    EXPECT_EQ(junit.status, 2);
    EXPECT_EQ(JUnitRead(directory, junit.out), "testsuite 1 0 1 0\nusage error usage error\n");
    const HostRun tap = RunHost({"--format=tap", "--frobnicate"});
    EXPECT_EQ(tap.status, 2);
    EXPECT_EQ(TapRead(directory, tap.out), "version 14\n1 usage False None  usage error\ncomplete False 1 0 1\n");
}

// The station's name, operator and serial number in every format; runs on one station
// accumulate in one results file, whole lines of JSON each, however they overlap.
TEST_F(HostLedTest, TheStationIsInEveryFormatAndRunsAccumulateInTheResultsFile) {
    const std::vector<std::string> station{"--station", "line 3", "--operator", "Ana", "--serial", "SN-42",
                                           "--run-test", "keyboard0:ledTest", "--retries", "0", "--answer", "0"};
    auto in = [&](const char* format) {
        std::vector<std::string> arguments{"--format", format};
        arguments.insert(arguments.end(), station.begin(), station.end());
        return RunHost(arguments);
    };
    EXPECT_NE(in("xml").out.find("<station name=\"line 3\" operator=\"Ana\" serial=\"SN-42\" />"), std::string::npos);
    EXPECT_EQ(in("summary").out, "station line 3 operator Ana serial SN-42\nkeyboard0 ledTest passed\n");
    EXPECT_NE(in("tap").out.find("# station line 3, operator Ana, serial SN-42\n"), std::string::npos);
    const std::string junit = in("junit").out;
    for (const char* property : {"<property name=\"station\" value=\"line 3\" />",
                                 "<property name=\"operator\" value=\"Ana\" />",
                                 "<property name=\"serial\" value=\"SN-42\" />"})
        EXPECT_NE(junit.find(property), std::string::npos) << junit;
    const ProgramRun json = JsonLines(directory, in("json").out,
                                      "    if o['type'] in ('result', 'summary'): print(o['type'], o['station'])\n");
    EXPECT_EQ(json.output,
              "result {'name': 'line 3', 'operator': 'Ana', 'serial': 'SN-42'}\n"
              "summary {'name': 'line 3', 'operator': 'Ana', 'serial': 'SN-42'}\n");

    const fs::path results = directory / "results.jsonl";
    std::vector<std::string> arguments{"--results", results.string(), "--format", "summary"};
    arguments.insert(arguments.end(), station.begin(), station.end());
    arguments.insert(arguments.begin(), KESTRIN_HOST);
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < 6; ++i) runs.push_back(std::make_unique<ChildProcess>(arguments));
    for (const auto& run : runs) EXPECT_EQ(run->Wait(limit), 0) << run->Errors();
    const ProgramRun accumulated =
        JsonLines(directory, FileText(results), "    if o['type'] == 'summary': print(o['exit'], o['station']['name'])\n");
    EXPECT_EQ(accumulated.status, 0) << accumulated.output;
    std::string everyRun;
    for (std::size_t i = 0; i < runs.size(); ++i) everyRun += "0 line 3\n";
    EXPECT_EQ(accumulated.output, everyRun);

    ASSERT_EQ(mkfifo((directory / "fifo").c_str(), 0600), 0);
    const HostRun fifo = RunHost({"--results", (directory / "fifo").string(), "--identify"});
    EXPECT_EQ(fifo.status, 2) << fifo.err;
    EXPECT_NE(fifo.err.find("cannot use " + (directory / "fifo").string() + " as the results file: not a regular file"),
              std::string::npos)
        << fifo.err;
}

// The fleet example of doc/ansible, run by Ansible against this machine (the local connection):
// each machine's JUnit report is fetched, valid by the schema; a machine whose test was not
// answered fails the play, after its report is fetched.
TEST_F(HostLedTest, TheAnsibleExampleFetchesEachMachinesJUnitReport) {
    const fs::path playbook = fs::path(KESTRIN_SOURCE_DIR) / "doc" / "ansible" / "keyboard-test.yml";
    struct Case {
        const char* answers;
        int status;  // ansible-playbook's: 2 when a machine failed
        const char* report;
    };
    for (const Case& c : {Case{"[\"Yes\"]", 0, "testsuite 1 0 0 0\nkeyboard0.ledTest\n"},
                          Case{"[]", 2, "testsuite 1 0 0 1\nkeyboard0.ledTest skipped not-answered"}}) {
        SCOPED_TRACE(c.answers);
        fs::remove_all(directory / "results");
        const std::string variables =
            std::string("{\"kestrin_host\": \"") + KESTRIN_HOST + "\", \"kestrin_answers\": " + c.answers +
            ", \"kestrin_state\": \"" + state.string() + "\", \"kestrin_report\": \"" +
            (directory / "report.xml").string() + "\", \"results_dir\": \"" + (directory / "results").string() +
            "\", \"kestrin_environment\": {\"LD_PRELOAD\": \"" + getenv("LD_PRELOAD") + "\"}}";
        const ScopedEnvironmentVariable temporary("ANSIBLE_LOCAL_TEMP", (directory / "ansible").c_str());
        const ScopedEnvironmentVariable remote("ANSIBLE_REMOTE_TEMP", (directory / "ansible").c_str());
        const ScopedEnvironmentVariable colour("ANSIBLE_NOCOLOR", "1");
        ChildProcess ansible({"ansible-playbook", "-i", "station-7,", "-c", "local", playbook.string(), "-e", variables},
                             {"LD_PRELOAD"});
        EXPECT_EQ(ansible.Wait(std::chrono::milliseconds(120000)), c.status) << ansible.Output() << ansible.Errors();
        const fs::path fetched = directory / "results" / "station-7.xml";
        ASSERT_TRUE(fs::is_regular_file(fetched)) << ansible.Output();
        const std::string report = FileText(fetched);
        EXPECT_EQ(JUnitRead(directory, report).rfind(c.report, 0), 0u) << report;
        EXPECT_NE(report.find("<property name=\"station\" value=\"station-7\" />"), std::string::npos) << report;
    }
}

TEST_F(HostLedTest, BeforeTheLedTestTheHostSaysOnceWhenItCannotSetTheLeds) {
    // Without root the host gives a different warning, which the next test covers, so the first
    // run could not be the one without complaint.
    if (geteuid() != 0) GTEST_SKIP() << "the console is driven only by root; run the tests as root";
    // One answer for each of the two runs. With no retries each run asks once, so neither is left
    // without an answer.
    const std::vector<std::string> twice{"--identify", "--quiet-events", "--retries", "0", "--answer", "0",
                                         "--answer", "0", "--run-test", "keyboard0:ledTest", "--run-test",
                                         "keyboard0:ledTest"};
    const HostRun able = RunHost(twice);
    EXPECT_EQ(able.status, 0) << able.out << able.err;
    EXPECT_EQ(able.err.find(ledWarning), std::string::npos) << able.err;
    ExpectLedsRestored(console);

    // Holds to the end of the test. The host's first look at the console now fails, while
    // everything else stays as in the run before.
    const ScopedEnvironmentVariable refuse("KESTRIN_SIM_CONSOLE_REFUSE", "KDGETLED");
    const HostRun refused = RunHost(twice);
    EXPECT_EQ(Occurrences(refused.err, "/dev/console does not accept the LED requests"), 1u) << refused.err;
    // The test runs twice, so a count of one shows that the warning is not repeated for the second
    // run.
    EXPECT_EQ(Occurrences(refused.err, ledWarning), 1u) << refused.err;
    EXPECT_LT(refused.err.find(ledWarning), refused.err.find(ledQuestion)) << "said before the test";
    EXPECT_EQ(refused.out.find(ledWarning), std::string::npos) << refused.out;
}

// A copy of the host and its libraries that anyone can run: a build tree in root's home
// (mode 0700 on a fresh Debian machine) is out of reach for any other user.
fs::path HostEveryoneCanRun(const fs::path& directory) {
    const fs::path built = fs::path(KESTRIN_HOST).parent_path();
    for (const char* file : {"kestrin-host", "libkestrin.so", "libquilcommon.so"})
        fs::copy_file(built / file, directory / file);
    fs::permissions(directory, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    return directory / "kestrin-host";
}

// A sanitizer's options (from the variable named) without its suppression file, which lies in
// the source tree, out of reach as well; the runs as nobody open no window, whose libraries are
// all the files suppress.
std::string WithoutSuppressions(const char* variable) {
    const char* options = std::getenv(variable);
    std::string kept;
    std::istringstream entries(options != nullptr ? options : "");
    for (std::string entry; std::getline(entries, entry, ':');)
        if (!entry.empty() && entry.rfind("suppressions=", 0) != 0) kept += (kept.empty() ? "" : ":") + entry;
    return kept;
}

TEST_F(HostProcessTest, NotRunningAsRootTheHostSaysTheLedsCannotBeSet) {
    std::vector<std::string> arguments{KESTRIN_HOST, "--identify", "--quiet-events", "--retries", "0",
                                       "--run-test", "keyboard0:ledTest"};
    // Root runs the host as nobody; anyone else runs it as they are.
    const ScopedEnvironmentVariable tsan("TSAN_OPTIONS", WithoutSuppressions("TSAN_OPTIONS").c_str());
    const ScopedEnvironmentVariable lsan("LSAN_OPTIONS", WithoutSuppressions("LSAN_OPTIONS").c_str());
    if (geteuid() == 0) {
        arguments.front() = HostEveryoneCanRun(directory);
        arguments.insert(arguments.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    ChildProcess host(arguments);
    const int status = host.Wait(limit);
    EXPECT_EQ(status, unfinishedStatus) << host.Output() << host.Errors();
    EXPECT_EQ(Occurrences(host.Errors(), "kestrin-host: not running as root"), 1u) << host.Errors();
    EXPECT_EQ(host.Output().find(ledWarning), std::string::npos) << host.Output();
}

TEST_F(HostProcessTest, BeforeTheKeyPressTestTheHostSaysWhenThereIsNoDisplay) {
    struct Case {
        const char* display;  // null: unset
        const char* test;
        bool warned;
    };
    // An empty DISPLAY counts as none. With ":97" the value alone silences the warning; the test
    // starts no display server. The LED test needs no display, so it must stay silent even when
    // the variable is unset.
    const Case cases[] = {
        {nullptr, "keypressTest", true},
        {"", "keypressTest", true},
        {":97", "keypressTest", false},
        {nullptr, "ledTest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display == nullptr ? "unset" : c.display) + " " + c.test);
        const ScopedEnvironmentVariable display("DISPLAY", c.display);
        const std::string test = std::string("keyboard0:") + c.test;
        // The same test is named twice to show that the warning comes once per host, not once per
        // test. The exit status is not checked, as only the warning matters here.
        const HostRun run = RunHost({"--identify", "--quiet-events", "--retries", "0", "--run-test", test,
                                     "--run-test", test});
        EXPECT_EQ(Occurrences(run.err, displayWarning), c.warned ? 1u : 0u) << run.err;
        EXPECT_EQ(run.out.find(displayWarning), std::string::npos) << run.out;
    }
}

TEST_F(HostProcessTest, ASecondInterruptEndsTheHostAtOnce) {
    {
        KestrinLibrary sample{KESTRIN_SAMPLE_LIBRARY};
        // The symbol comes back as an untyped address, so this signature has to match the sample
        // library's function. The state it writes makes sample0 known to the host, which therefore
        // needs no identification. The library object goes out of scope before the host starts.
        const auto write = reinterpret_cast<int (*)(const char*)>(sample.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write(state.c_str()), 1);
    }
    struct Case {
        const char* what;
        int second;  // 0: Ctrl-C typed on the terminal
    };
    for (const Case& c : {Case{"Ctrl-C twice", 0}, Case{"Ctrl-C, then SIGTERM", SIGTERM}}) {
        SCOPED_TRACE(c.what);
        // The test asks, then runs on for longer than the wait below, heedless of the cancel.
        TerminalProcess host(Host({"--library", KESTRIN_SAMPLE_LIBRARY, "--state", state.string(), "--command",
                                   "<runTest device=\"sample0\" test=\"scripted\" script=\"deaf\" retries=\"0\"/>"}),
                             {.output = true, .errors = false});
        ASSERT_TRUE(host.WaitFor("Continue?", limit)) << host.Screen();
        ASSERT_TRUE(host.WaitFor("> ", limit)) << host.Screen();
        host.Type("\x03");
        // Proof that the first interrupt has been handled. Sent back to back, two SIGINTs could
        // merge into one, as a pending standard signal is not queued, and the host would then see
        // no second one.
        ASSERT_TRUE(host.WaitFor("interrupted", limit)) << host.Screen();
        if (c.second == 0) {
            host.Type("\x03");
        } else {
            host.Signal(c.second);
        }
        // The status a shell reports for a process ended by a signal: 128 + 2 = 130 for SIGINT,
        // 128 + 15 = 143 for SIGTERM.
        EXPECT_EQ(host.Wait(limit), 128 + (c.second == 0 ? SIGINT : c.second)) << host.Screen() << host.Output();
    }
}

TEST_F(HostProcessTest, JsonCarriesAnyBytesAsValidJson) {
    // A device name with a quote, a backslash, a control character, a line break and a byte
    // that is not UTF-8, echoed in the command the JSON line names.
    const std::string device = "dev\"\\\x01\n\xff\xc3\xa4";
    const HostRun run = RunHost({"--format", "json", "--run-test", device + ":ledTest"});
    EXPECT_EQ(run.status, failedStatus) << run.err;
    // The escapes pass through two languages: C++ halves the doubled backslashes, and Python then
    // reads a quote, a backslash, the control character, the line break, U+FFFD and U+00E4.
    // Comparing inside Python avoids any question of how these would be printed.
    const ProgramRun parsed = JsonLines(
        directory, run.out,
        "    if 'request' in o and 'runTest' in o['request']:\n"
        "        print(o['device'] == 'dev\"\\\\\\x01\\n\\ufffd\\u00e4', o['verdict'])\n");
    EXPECT_EQ(parsed.status, 0) << run.out;
    // Equality means that exactly one line matched and python3 reported no error.
    EXPECT_EQ(parsed.output, "True failure\n") << run.out;
}

TEST_F(HostProcessTest, EmptyRepliesWhereTheDesignGivesThemAreSuccesses) {
    const HostRun run = RunHost({"--command", "<deviceAction device=\"keyboard0\"/>", "--command",
                                 "<diagRunBegin><diagRun/></diagRunBegin>", "--command", "<diagRunEnd/>"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // None of the three commands may leave even a blank line, which a script would take for a
    // reply.
    EXPECT_EQ(run.out, "") << "an empty reply prints nothing";
}

TEST_F(HostProcessTest, ACanceledTestIsNotASuccess) {
    {
        KestrinLibrary sample{KESTRIN_SAMPLE_LIBRARY};
        const auto write = reinterpret_cast<int (*)(const char*)>(sample.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write(state.c_str()), 1);
    }
    // This script keeps running until it is canceled, so the run can't finish by itself before the
    // signal arrives.
    TerminalProcess host(Host({"--library", KESTRIN_SAMPLE_LIBRARY, "--state", state.string(), "--command",
                               "<runTest device=\"sample0\" test=\"scripted\" script=\"wait-cancel\" retries=\"0\"/>"}),
                         {.output = true, .errors = false});
    // Progress at 0% shows that the test has begun, so the signal cancels a running test, not one
    // still to start. Just one signal is sent, since a second would end the host at once without a
    // result.
    ASSERT_TRUE(host.WaitFor("sample0/scripted 0% running", limit)) << host.Screen();
    host.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(limit), unfinishedStatus) << host.Screen() << host.Output();
    EXPECT_EQ(ResultState(host.Output()), "canceled") << host.Output();
}

TEST_F(HostProcessTest, VersionNeitherInitialisesNorTouchesTheStateFile) {
    // Creates the state file that --version must then leave alone.
    ASSERT_EQ(RunHost({"--state", state.string(), "--command", "<getDiagVersion/>"}).status, 0);
    struct stat before {};
    ASSERT_EQ(stat(state.c_str(), &before), 0);
    const std::string contents = FileText(state);
    const HostRun run = RunHost({"--state", state.string(), "--version"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Searching backwards from position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(run.out.rfind("kestrin-host ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("8.7.0.3946A"), std::string::npos) << "the component's diagnostics version:\n" << run.out;
    struct stat after {};
    ASSERT_EQ(stat(state.c_str(), &after), 0);
    // Saving by replacing the file would change the inode, while writing into it would change the
    // modification time. Together with the contents, this also catches a save of identical bytes.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the state file was replaced";
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(FileText(state), contents);
}

TEST_F(HostProcessTest, GermanFollowsLcAll) {
    const std::string locales = GermanLocalePath();
    if (locales.empty()) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here (Debian's package locales)";
    const ScopedEnvironmentVariable path("LOCPATH", locales.c_str());
    const ScopedEnvironmentVariable all("LC_ALL", "de_DE.UTF-8");
    const ScopedEnvironmentVariable lang("LANG", "C");
    const ScopedEnvironmentVariable language("LANGUAGE", nullptr);
    const ScopedEnvironmentVariable preload{"LD_PRELOAD", ConsoleSimulationPreload().c_str()};
    const SimulatedConsole console{numLockOnly};
    const HostRun run = RunHost({"--identify", "--run-test", "keyboard0:ledTest", "--retries", "0"});
    EXPECT_EQ(run.status, unfinishedStatus) << run.err;
    EXPECT_NE(run.err.find("Leuchten oder blinken alle LEDs der Tastatur?"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("0) Ja"), std::string::npos) << run.err;
    // The host's own words too: the choice line and the note that nobody answered.
    EXPECT_NE(run.err.find("Auswahl"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("choice"), std::string::npos) << run.err;
}

// The host speaks the language the gettext program itself speaks in the same environment, with
// the same catalog: LANGUAGE as a list, each entry and its language tried in turn, ignored only
// in the C locale, and LC_ALL, LC_MESSAGES and LANG only where the C library has the locale.
TEST_F(HostProcessTest, TheLanguageIsTheOneGettextPicks) {
    constexpr const char* text = "kestrin-host: cannot use %s as the state file";
    constexpr const char* german = "kann nicht als Zustandsdatei dienen";
    const std::string locales = GermanLocalePath();
    struct Case {
        const char* language;  // LANGUAGE; null: unset
        const char* all;       // LC_ALL
        const char* messages;  // LC_MESSAGES
        const char* lang;      // LANG
        bool germanLocale;     // LOCPATH names a directory with de_DE.UTF-8
        int inGerman;          // 1, 0: what must come out anywhere; -1: as the machine has it
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, false, 0},
        {"de", nullptr, nullptr, nullptr, false, 0},
        {"de", nullptr, nullptr, "C", false, 0},
        {"de", nullptr, nullptr, "C.UTF-8", false, 1},
        {"fr:de", nullptr, nullptr, "C.UTF-8", false, 1},
        {"fr_FR:de_DE", nullptr, nullptr, "C.UTF-8", false, 1},
        {":de", nullptr, nullptr, "C.UTF-8", false, 1},
        {"de_AT.UTF-8:fr", nullptr, nullptr, "C.UTF-8", false, 1},
        {"C:de", nullptr, nullptr, "C.UTF-8", false, 0},
        {"ja:it", nullptr, nullptr, "C.UTF-8", false, 0},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", false, -1},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", true, locales.empty() ? -1 : 1},
        {nullptr, "de_DE.UTF-8", nullptr, "C", true, locales.empty() ? -1 : 1},
        {nullptr, nullptr, "de_DE.UTF-8", "C", true, locales.empty() ? -1 : 1},
        {nullptr, nullptr, "de_DE.UTF-8", "fr_FR.UTF-8", true, -1},
        {"fr", "de_DE.UTF-8", nullptr, nullptr, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("LANGUAGE=") + (c.language ? c.language : "(unset)") + " LC_ALL=" +
                     (c.all ? c.all : "(unset)") + " LC_MESSAGES=" + (c.messages ? c.messages : "(unset)") +
                     " LANG=" + (c.lang ? c.lang : "(unset)") + (c.germanLocale ? " with de_DE.UTF-8" : ""));
        const ScopedEnvironmentVariable language("LANGUAGE", c.language);
        const ScopedEnvironmentVariable all("LC_ALL", c.all);
        const ScopedEnvironmentVariable messages("LC_MESSAGES", c.messages);
        const ScopedEnvironmentVariable lang("LANG", c.lang);
        const ScopedEnvironmentVariable path("LOCPATH", c.germanLocale && !locales.empty() ? locales.c_str() : nullptr);
        const std::string catalogs = (fs::path(KESTRIN_HOST).parent_path() / "locale").string();
        const ScopedEnvironmentVariable domains("TEXTDOMAINDIR", catalogs.c_str());
        const ProgramRun gettext = RunProgram({"gettext", "-d", "kestrin-host", text});
        ASSERT_EQ(gettext.status, 0);
        const HostRun host = RunHost({"--state", "/dev/null"});
        EXPECT_EQ(host.err.find(german) != std::string::npos, gettext.output.find(german) != std::string::npos)
            << "gettext: " << gettext.output << "\nkestrin-host: " << host.err;
        if (c.inGerman >= 0) {
            EXPECT_EQ(host.err.find(german) != std::string::npos, c.inGerman == 1) << host.err;
        }
    }
}

// Every word of the host in German: the usage errors, the hint after them, the banner of a reply.
TEST_F(HostProcessTest, UsageErrorsAndReplyBannersAreTranslated) {
    const ScopedEnvironmentVariable language("LANGUAGE", "de");
    const ScopedEnvironmentVariable all("LC_ALL", "C.UTF-8");
    const HostRun unknown = RunHost({"--frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err,
              "kestrin-host: unbekannte oder mehrdeutige Option '--frobnicate'\n"
              "Weitere Informationen mit 'kestrin-host --help'.\n");
    const HostRun format = RunHost({"--format", "yaml"});
    EXPECT_NE(format.err.find("--format braucht xml, json, summary, junit oder tap, nicht 'yaml'"), std::string::npos) << format.err;
    const HostRun reply = RunHost({"--command", "<getDiagVersion/>"});
    EXPECT_EQ(reply.status, 0) << reply.err;
    EXPECT_NE(reply.err.find("== Antwort auf <getDiagVersion component=\"libkestrin.so\"/> =="), std::string::npos)
        << reply.err;
}

TEST_F(HostProcessTest, AStateFileThatCannotBeReadIsKeptAndSaid) {
    const std::string garbage = "this is no state file\n";
    // The copy of a name too long for the suffix has a shortened name, which the host says.
    for (const fs::path& path : {state, directory / std::string(250, 'n')}) {
        std::ofstream(path, std::ios::binary) << garbage;
        const HostRun run = RunHost({"--state", path.string(), "--command", "<getDiagVersion/>"});
        EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
        const std::string said = "the old one is kept as ";
        const std::size_t at = run.err.find(said);
        ASSERT_NE(at, std::string::npos) << run.err;
        const fs::path aside = run.err.substr(at + said.size(), run.err.find('\n', at) - at - said.size());
        EXPECT_EQ(aside.parent_path(), directory) << run.err;
        EXPECT_EQ(FileText(aside), garbage) << run.err;
        EXPECT_NE(FileText(path), garbage) << "the new state is saved in its place";
    }
}

TEST_F(HostProcessTest, AStatePathThatIsNoFileIsRefusedBeforeAnythingRuns) {
    const fs::path fifo = directory / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading would block until a writer came, so the kind of file has to be
    // checked first. The directory is the second kind that can't hold a state.
    for (const fs::path& path : {fifo, directory}) {
        const HostRun run = RunHost({"--state", path.string(), "--command", "<getDiagVersion/>"});
        EXPECT_EQ(run.status, 2) << path << run.err;
        EXPECT_NE(run.err.find(path.string()), std::string::npos) << run.err;
        // The version command would have printed a reply, so empty output shows that it never ran.
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(HostProcessTest, AFailedSaveIsSaidAndExitsOne) {
    // Nothing can be created in /proc, not even by root.
    const std::string unwritable = "/proc/kestrin-host-test.state";
    const HostRun run = RunHost({"--state", unwritable, "--command", "<getDiagVersion/>"});
    // The same command ends with status 0 when its state can be saved, so the failure here comes
    // from the save alone.
    EXPECT_EQ(run.status, failedStatus) << run.err;
    EXPECT_NE(run.err.find(unwritable), std::string::npos) << run.err;
}

}  // namespace
