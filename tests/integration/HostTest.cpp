// kestrin-host run as a person or a script runs it: a child process with its output captured.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration/KestrinLibrary.h"  // ParseXml
#include "support/FileText.h"
#include "support/HostDocuments.h"
#include "support/ScratchDirectory.h"

// Each test starts KESTRIN_HOST as a child process through the fixture's Run, waits for it to end
// and judges its exit code and captured text. Replies land on standard output without labels and
// their headings on standard error, so ReplyTo pairs the two streams by position. The redirected
// streams are files in the fixture's scratch directory. A second Run in the same test overwrites
// them, but by then the first run's text is already copied into its HostRun.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct HostRun {
    // It also stays -1 when the process could not be started, so an expected 0, 1 or 2 fails then
    // too.
    int exitCode = -1;  // -1: killed by a signal
    std::string out;
    std::string err;
};

// Every command the host sends carries the library's file name. Its heading goes to standard
// error, its reply to standard output.
std::string Heading(const std::string& command) { return "== reply to " + command + " ==\n"; }

// The reply to command, parsed; empty when there is none. The replies are printed in the order
// of the headings, an empty reply as nothing.
pugi::xml_node ReplyTo(pugi::xml_document& document, const HostRun& run, const std::string& command) {
    // The first match counts: a command sent twice gives its first reply. The returned node points
    // into document, which must outlive it.
    const std::size_t heading = run.err.find(Heading(command));
    if (heading == std::string::npos) return {};
    std::size_t index = 0;
    // Counts the replies printed before this one. With headings A, B (empty) and C, looking for C
    // counts A, skips B and gives index 1, the second document on standard output. The wanted
    // heading starts with the same text, so the search stops there at the latest.
    for (std::size_t at = run.err.find("== reply to "); at < heading; at = run.err.find("== reply to ", at + 1)) {
        const std::size_t next = run.err.find('\n', at) + 1;
        if (run.err.compare(next, 14, "(empty reply)\n") != 0) ++index;
    }
    const std::vector<std::string> documents = HostDocuments(run.out);
    // An empty node reads as "" for its name, text and attributes, so the caller's comparison
    // fails instead of crashing.
    if (index >= documents.size()) return {};
    return ParseXml(document, documents[index]);
}

class HostTest : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(directory); }

    // Runs kestrin-host with arguments; stdin is input (so a prompt never waits for a person).
    HostRun Run(const std::vector<std::string>& arguments, const std::string& input = "") {
        const std::string in = (directory / "stdin").string();
        const std::string out = (directory / "stdout").string();
        const std::string err = (directory / "stderr").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the child opens it.
        std::ofstream(in) << input;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        // Files rather than pipes: the parent reads only after the child has ended, and a full
        // pipe would block the child before that.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> words{KESTRIN_HOST};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of words, so words must be complete before this loop
        // and stay unchanged until posix_spawn returns. The null added next ends the list, as exec
        // requires.
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        HostRun run;
        pid_t child = 0;
        posix_spawnattr_t attributes;  // no controlling terminal: nothing is asked there
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        // The result is an error number, not -1 with errno. The path is used as given, without a
        // search of PATH.
        const int spawned = posix_spawn(&child, KESTRIN_HOST, &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << "cannot start " << KESTRIN_HOST;
        // Without a child there is no process id that waitpid could be given.
        if (spawned != 0) return run;
        int status = 0;
        // Blocks until the host has ended; only then are both output files complete.
        EXPECT_EQ(waitpid(child, &status, 0), child);
        // The exit code has a meaning only after a normal exit.
        if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
        run.out = FileText(out);
        run.err = FileText(err);
        return run;
    }

    // Must stay declared before directory: members are initialised in declaration order, and
    // directory takes its path from scratch.
    ScratchDirectory scratch{"host-test"};
    const fs::path directory = scratch.Path();
};

TEST_F(HostTest, HelpExitsZeroAndDocumentsEveryOptionAndTheExitCodes) {
    for (const char* help : {"--help", "-h"}) {
        const HostRun run = Run({help});
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_EQ(run.err, "");
        for (const char* text : {"--library=PATH", "--language=LANG", "--state=FILE", "--debug", "--identify",
                                 "--catalog", "--version", "--diag-version", "--run-test=DEVICE:TEST", "--retries=N",
                                 "--command=XML", "--answer=ANSWER", "--format=FORMAT", "--quiet-events", "--help",
                                 "Exit status", "Example"}) {
            EXPECT_NE(run.out.find(text), std::string::npos) << text << " missing from:\n" << run.out;
        }
    }
}

TEST_F(HostTest, UsageErrorsExitTwoAndPointToTheHelp) {
    // A lone --retries is refused here, while FailedTestResultExitsOne passes it together with
    // --run-test. "nocolon" lacks the colon between device and test, and the last case lacks its
    // value.
    const std::vector<std::vector<std::string>> cases{
        {"--frobnicate"}, {"stray"}, {"--retries", "1"}, {"--format", "x"}, {"--run-test", "nocolon"}, {"--library"}};
    for (const std::vector<std::string>& arguments : cases) {
        const HostRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(arguments);
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(HostTest, MissingLibraryExitsTwoWithAMessage) {
    // Nothing creates the directory "no", so the path cannot exist.
    const std::string missing = (directory / "no" / "libkestrin.so").string();
    const HostRun run = Run({"--library", missing, "--diag-version"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("cannot load the component library"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(HostTest, LibraryWithoutTheEntryPointsExitsTwoNamingTheMissingOne) {
    // A library that can be loaded but is not the component, so the host gets past loading and
    // fails at the symbol lookup.
    const std::string common = (fs::path(KESTRIN_LIBRARY).parent_path() / "libquilcommon.so").string();
    const HostRun run = Run({"--library", common, "--diag-version"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("has no entry point InitializeTCTranslator"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(HostTest, DiagVersionPrintsTheVersionElementAndExitsZero) {
    // Found beside the host, and named explicitly.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--diag-version"},
                                                       std::vector<std::string>{"--library", KESTRIN_LIBRARY,
                                                                                "--diag-version"}}) {
        const HostRun run = Run(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        pugi::xml_document reply;
        // The heading holds only the file name, even in the case where --library gave a full path.
        const pugi::xml_node version = ReplyTo(reply, run, "<getDiagVersion component=\"libkestrin.so\"/>");
        EXPECT_STREQ(version.name(), "diagVersion") << run.out;
        // A version element without text would pass the name check alone. The version itself is
        // not pinned.
        EXPECT_STRNE(version.text().get(), "") << run.out;
    }
}

TEST_F(HostTest, UnknownRawCommandPrintsTheErrorReplyAndExitsOne) {
    const HostRun run = Run({"--command", "<noSuchCommand/>"});
    EXPECT_EQ(run.exitCode, 1);
    pugi::xml_document reply;
    // The host adds the component attribute to a raw command too, so the heading differs from the
    // text passed to --command.
    const pugi::xml_node error = ReplyTo(reply, run, "<noSuchCommand component=\"libkestrin.so\"/>");
    EXPECT_STREQ(error.name(), "error") << run.out;
    EXPECT_STREQ(error.attribute("subject").value(), "noSuchCommand") << run.out;
}

TEST_F(HostTest, EventsAreShownUnlessQuiet) {
    // The component logs the failed command as an event through the host's callback.
    const HostRun loud = Run({"--command", "<noSuchCommand/>"});
    EXPECT_NE(loud.err.find("[event] "), std::string::npos) << loud.err;
    EXPECT_EQ(loud.out.find("[event]"), std::string::npos) << "events are no replies";
    const HostRun quiet = Run({"--command", "<noSuchCommand/>", "--quiet-events"});
    EXPECT_EQ(quiet.err.find("[event]"), std::string::npos) << quiet.err;
    // Quiet drops the events only; the error reply must still be printed.
    EXPECT_NE(quiet.out.find("<error "), std::string::npos) << quiet.out;
}

TEST_F(HostTest, FailedTestResultExitsOne) {
    const HostRun run = Run({"--run-test", "noSuchDevice:noSuchTest", "--retries", "2"});
    EXPECT_EQ(run.exitCode, 1);
    // Headings are compared as plain text, so the order of the attributes matters. The argument is
    // split at its colon into device and test, and --retries becomes an attribute.
    const std::string command =
        "<runTest component=\"libkestrin.so\" device=\"noSuchDevice\" test=\"noSuchTest\" retries=\"2\"/>";
    pugi::xml_document reply;
    const pugi::xml_node result = ReplyTo(reply, run, command);
    EXPECT_STREQ(result.attribute("currentState").value(), "failed") << run.out;
}

TEST_F(HostTest, DefaultJobPrintsRepliesToIdentificationThenCatalog) {
    const HostRun run = Run({});
    // Either outcome of the commands is accepted; a usage or load failure (2) or a signal (-1) is
    // not.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.exitCode << run.err;
    pugi::xml_document idReply;
    pugi::xml_document catalogReply;
    EXPECT_TRUE(ReplyTo(idReply, run, "<id component=\"libkestrin.so\"/>")) << run.out;
    EXPECT_TRUE(ReplyTo(catalogReply, run, "<catalog component=\"libkestrin.so\"/>")) << run.out;
    // A missing catalog heading would be npos, the largest value, and pass this comparison. The
    // ReplyTo checks above fail in that case.
    EXPECT_LT(run.err.find(Heading("<id component=\"libkestrin.so\"/>")),
              run.err.find(Heading("<catalog component=\"libkestrin.so\"/>")));
}

TEST_F(HostTest, CommandsAreSentInCommandLineOrder) {
    // A dedicated option stands between two raw commands, so a host that grouped the commands by
    // kind of option would fail.
    const HostRun run = Run({"--command", "<second/>", "--diag-version", "--command", "<third x=\"1\"/>"});
    const std::size_t first = run.err.find(Heading("<second component=\"libkestrin.so\"/>"));
    const std::size_t second = run.err.find(Heading("<getDiagVersion component=\"libkestrin.so\"/>"));
    // The component attribute goes in front of those the command already has: x="1" ends up
    // second.
    const std::size_t third = run.err.find(Heading("<third component=\"libkestrin.so\" x=\"1\"/>"));
    // These stop the test because npos compares greater than every position, so a missing last
    // heading would look correctly ordered.
    ASSERT_NE(first, std::string::npos) << run.err;
    ASSERT_NE(second, std::string::npos) << run.err;
    ASSERT_NE(third, std::string::npos) << run.err;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(HostTest, StateFileIsSavedAtTheEndAndRestoredNextTime) {
    const std::string state = (directory / "kb.state").string();
    // No state file exists yet, and that must not count as an error.
    const HostRun first = Run({"--state", state, "--diag-version"});
    EXPECT_EQ(first.exitCode, 0) << first.out << first.err;
    // Without the file the second run would merely repeat the first, and the equal output below
    // would prove nothing about restoring.
    ASSERT_TRUE(fs::exists(state)) << first.out << first.err;
    const HostRun second = Run({"--state", state, "--diag-version"});
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(second.out, first.out);
}

}  // namespace
