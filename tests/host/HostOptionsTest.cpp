// The host's command line: options, the default job, and what is refused.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostOptions.h"
#include "support/ScratchDirectory.h"

namespace {

using host::HostOptions;
using Kind = HostOptions::Request::Kind;
using Request = HostOptions::Request;

// The second argument stands in for the language taken from the environment. The arguments go in
// without a program name, so the first element is already an option.
HostOptions Parse(std::vector<std::string> arguments, const std::string& language = "en") {
    return HostOptions::Parse(arguments, language);
}

TEST(HostOptionsTest, WithoutCommandOptionsTheDefaultJobIdentifiesThenCatalogs) {
    const HostOptions options = Parse({"--debug", "--state", "/tmp/s", "--quiet-events"});
    // The fields of a Request are the kind, the device, the test and the raw XML. Neither kind
    // here fills the last three. The four options passed are settings and not commands, so the
    // default job still applies.
    const std::vector<Request> expected{{Kind::Identify, "", "", ""}, {Kind::Catalog, "", "", ""}};
    EXPECT_EQ(options.requests, expected);
    EXPECT_TRUE(options.debug);
    EXPECT_TRUE(options.quietEvents);
    EXPECT_EQ(options.stateFile, "/tmp/s");
    EXPECT_EQ(options.library, "");
    // No --retries leaves this empty, which is a different state from holding a number.
    EXPECT_FALSE(options.retries);
    EXPECT_FALSE(options.help);
}

TEST(HostOptionsTest, CommandsKeepCommandLineOrder) {
    // A run-test value is split at its last colon, because a device name may hold one itself:
    // kb:0:led gives device kb:0 and test led. The value of --command may follow as its own
    // argument or after an equals sign.
    const HostOptions options = Parse({"--command", "<a/>", "--diag-version", "-r", "kb:0:led", "--catalog",
                                       "--command=<b x=\"1\"/>", "-i", "--retries", "3"});
    const std::vector<Request> expected{{Kind::Raw, "", "", "<a/>"},         {Kind::Version, "", "", ""},
                                        {Kind::RunTest, "kb:0", "led", ""},  {Kind::Catalog, "", "", ""},
                                        {Kind::Raw, "", "", "<b x=\"1\"/>"}, {Kind::Identify, "", "", ""}};
    EXPECT_EQ(options.requests, expected);
    EXPECT_EQ(options.retries, 3u);
}

TEST(HostOptionsTest, AnswersAndLibraryAreTaken) {
    // Repeated answers add up in the order given, whichever spelling brings them. The -h at the
    // end only sets a flag, and the options before it are still filled in.
    const HostOptions options = Parse({"--answer", "2", "--library", "/x/lib.so", "--answer=Yes", "-a", "n", "-h"});
    EXPECT_EQ(options.answers, (std::vector<std::string>{"2", "Yes", "n"}));
    EXPECT_EQ(options.library, "/x/lib.so");
    EXPECT_TRUE(options.help);
}

TEST(HostOptionsTest, LanguageComesFromTheOptionElseFromTheEnvironment) {
    EXPECT_EQ(Parse({}, "de").language, "de");
    EXPECT_EQ(Parse({"--language", "ja"}, "de").language, "ja");
    EXPECT_EQ(Parse({"--language=de_AT"}).language, "de_AT");
    // An empty language counts as given and does not fall back to de. The options --station,
    // --answer, --library, --state and --command refuse an empty value instead, as the table of
    // usage errors shows.
    EXPECT_EQ(Parse({"--language", ""}, "de").language, "");
}

TEST(HostOptionsTest, UsageErrorsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    // Each reason is the exact message. A bare -- ends the options, so the --catalog after it is a
    // plain argument. A DEVICE:TEST value needs text on both sides of its colon, so :led and kb:
    // fail like keyboard0, which has none.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown or ambiguous option '--frobnicate'"},
        {{"--d"}, "unknown or ambiguous option '--d'"},  // --debug or --diag-version
        {{"catalog"}, "unexpected argument 'catalog'"},
        {{"--", "--catalog"}, "unexpected argument '--catalog'"},
        {{"-y"}, "unknown option '-y'"},
        {{"-x"}, "-x needs a value"},
        {{"--library"}, "--library needs a value"},
        {{"--format", "yaml"}, "--format needs xml, json, summary, junit or tap, not 'yaml'"},
        {{"--station", ""}, "--station needs a value"},
        {{"--answer", ""}, "--answer needs a value"},
        {{"--library="}, "--library needs a value"},
        {{"--state", ""}, "--state needs a value"},
        {{"--command", ""}, "--command needs a value"},
        {{"--debug=1"}, "--debug takes no value"},
        {{"--retries", "2"}, "--retries needs --run-test"},
        {{"--run-test", "kb:led", "--retries", "two"}, "--retries needs a whole number, not 'two'"},
        {{"--run-test", "keyboard0"}, "--run-test needs DEVICE:TEST, not 'keyboard0'"},
        {{"--run-test", ":led"}, "--run-test needs DEVICE:TEST, not ':led'"},
        {{"--run-test", "kb:"}, "--run-test needs DEVICE:TEST, not 'kb:'"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.arguments);
            // Reached only when Parse returned instead of throwing. The failure does not end the
            // test, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.arguments);
        } catch (const std::invalid_argument& e) {
            // Turning what() into a string compares the text; two char pointers would be compared
            // by address. An exception of another type is not caught here and fails the test.
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
    }
}

TEST(HostOptionsTest, HelpDocumentsEveryOptionAndTheExitCodes) {
    const std::string help = HostOptions::Help("kestrin-host");
    // The exit codes are searched with two spaces on each side, so that a digit elsewhere in the
    // help does not pass for a row of the list.
    for (const char* option : {"-L, --library=PATH", "-l, --language=LANG", "-s, --state=FILE", "--debug",
                               "-i, --identify", "--catalog", "--diag-version", "-V, --version",
                               "-r, --run-test=DEVICE:TEST", "--retries=N", "--command=XML", "-a, --answer=ANSWER",
                               "-f, --format=FORMAT", "--quiet-events", "-h, --help", "Exit status", "  0  ", "  1  ",
                               "  2  ", "  3  ", "Example"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    std::istringstream lines(help);
    // The length is counted in bytes, without the newline that getline removes.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

TEST(HostOptionsTest, LongOptionsMayBeAbbreviated) {
    // A beginning that fits one long option is enough, and it takes its value in both forms. The
    // usage errors hold the opposite case, --d, which fits two.
    const HostOptions options = Parse({"--ident", "--form=json", "--ans", "0", "--quiet"});
    EXPECT_EQ(options.requests, (std::vector<Request>{{Kind::Identify, "", "", ""}}));
    EXPECT_EQ(options.format, HostOptions::Format::json);
    EXPECT_EQ(options.answers, (std::vector<std::string>{"0"}));
    EXPECT_TRUE(options.quietEvents);
}

TEST(HostOptionsTest, EveryOptionTheHelpShowsIsTaken) {
    // Keyed by the value names the help prints. An option whose value name has no row here is
    // passed without a value, so a new name in the help needs a sample.
    const std::map<std::string, std::string> samples{{"PATH", "/x/lib.so"}, {"LANG", "de"}, {"FILE", "/tmp/f"},
                                                     {"DEVICE:TEST", "kb:led"}, {"N", "1"}, {"XML", "<a/>"},
                                                     {"ANSWER", "Yes"}, {"FORMAT", "json"},
                                                     {"NAME", "line 3"}, {"SERIAL", "SN-1"}};
    std::istringstream help(HostOptions::Help("kestrin-host"));
    std::size_t shown = 0;
    for (std::string line; std::getline(help, line);) {
        const std::size_t indent = line.find_first_not_of(' ');
        // A blank line has indent npos, which is above 6 and is skipped before line[indent] is
        // read. Text indented deeper than 6 is taken for description, even if it starts with a
        // dash.
        if (indent < 2 || indent > 6 || line[indent] != '-') continue;
        std::istringstream words(line);
        std::string option;
        words >> option;
        // A line such as "-L, --library=PATH" starts with the short form, whose comma tells that
        // the long form follows.
        if (option.ends_with(",")) words >> option;
        const std::size_t equals = option.find('=');
        // For --library=PATH the value name is PATH and the option passed is --library, followed
        // by /x/lib.so. Without an equals sign substr(0, npos) keeps the whole word.
        const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
        std::vector<std::string> arguments{"--run-test", "kb:led", option.substr(0, equals)};  // --retries needs a test
        if (samples.contains(value)) arguments.push_back(samples.at(value));
        EXPECT_NO_THROW(Parse(arguments)) << line;
        ++shown;
    }
    // Guards against a loop that recognises no line and so checks nothing. The number has to
    // change with the options the help lists.
    EXPECT_EQ(shown, 19u);
}

// The machine's serial number is read from whatever stands at the path without blocking on it,
// and only a regular file gives one.
TEST(HostOptionsTest, TheMachineSerialIsReadFromAFileAndFromNothingElse) {
    const ScratchDirectory scratch("serial");
    const std::filesystem::path file = scratch.Path() / "product_serial";
    // The unnamed stream is destroyed at the end of the statement, so the text is flushed and the
    // file closed before it is read. The trailing spaces and the newline must not reach the
    // serial.
    std::ofstream(file) << "SN-4711  \n";
    EXPECT_EQ(HostOptions::Station::MachineSerial(file.c_str()), "SN-4711");
    std::ofstream(file, std::ios::trunc) << "\n";
    EXPECT_EQ(HostOptions::Station::MachineSerial(file.c_str()), "");
    EXPECT_EQ(HostOptions::Station::MachineSerial((scratch.Path() / "missing").c_str()), "");
    const std::filesystem::path fifo = scratch.Path() / "fifo";
    // Fatal on purpose: without the FIFO the next check would pass merely because the path is
    // missing. Opening a FIFO for reading normally waits for a writer, so a blocking read would
    // hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(HostOptions::Station::MachineSerial(fifo.c_str()), "") << "a FIFO without a writer";
    EXPECT_EQ(HostOptions::Station::MachineSerial(scratch.Path().c_str()), "") << "a directory";
}

}  // namespace
