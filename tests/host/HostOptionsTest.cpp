// The host's command line: options, the default job, and what is refused.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/HostOptions.h"

namespace {

using host::HostOptions;
using Kind = HostOptions::Request::Kind;
using Request = HostOptions::Request;

HostOptions Parse(std::vector<std::string> arguments, const char* lang = nullptr) {
    return HostOptions::Parse(arguments, lang);
}

TEST(HostOptionsTest, WithoutCommandOptionsTheDefaultJobIdentifiesThenCatalogs) {
    const HostOptions options = Parse({"--debug", "--state", "/tmp/s", "--quiet-events"});
    const std::vector<Request> expected{{Kind::Identify, "", "", ""}, {Kind::Catalog, "", "", ""}};
    EXPECT_EQ(options.requests, expected);
    EXPECT_TRUE(options.debug);
    EXPECT_TRUE(options.quietEvents);
    EXPECT_EQ(options.stateFile, "/tmp/s");
    EXPECT_EQ(options.library, "");
    EXPECT_FALSE(options.retries);
    EXPECT_FALSE(options.help);
}

TEST(HostOptionsTest, CommandsKeepCommandLineOrder) {
    const HostOptions options = Parse({"--command", "<a/>", "--version", "--run-test=kb:0:led", "--catalog",
                                       "--command=<b x=\"1\"/>", "--identify", "--retries", "3"});
    const std::vector<Request> expected{{Kind::Raw, "", "", "<a/>"},         {Kind::Version, "", "", ""},
                                        {Kind::RunTest, "kb:0", "led", ""},  {Kind::Catalog, "", "", ""},
                                        {Kind::Raw, "", "", "<b x=\"1\"/>"}, {Kind::Identify, "", "", ""}};
    EXPECT_EQ(options.requests, expected);
    EXPECT_EQ(options.retries, 3u);
}

TEST(HostOptionsTest, AnswersAndLibraryAreTaken) {
    const HostOptions options = Parse({"--answer", "2", "--library", "/x/lib.so", "--answer=007", "-h"});
    EXPECT_EQ(options.answers, (std::vector<std::string>{"2", "7"}));
    EXPECT_EQ(options.library, "/x/lib.so");
    EXPECT_TRUE(options.help);
}

TEST(HostOptionsTest, LanguageComesFromTheOptionElseFromLang) {
    struct Case {
        std::vector<std::string> arguments;
        const char* lang;
        const char* language;
    };
    const Case cases[] = {
        {{}, nullptr, "en"},
        {{}, "", "en"},
        {{}, "C", "en"},
        {{}, "POSIX", "en"},
        {{}, "C.UTF-8", "en"},
        {{}, "de_DE.UTF-8", "de"},
        {{}, "fr", "fr"},
        {{}, "sr@latin", "sr"},
        {{"--language", "ja"}, "de_DE.UTF-8", "ja"},
        {{"--language=de_AT"}, nullptr, "de_AT"},
        {{"--language", ""}, "de_DE", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.arguments, c.lang).language, c.language) << "LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

TEST(HostOptionsTest, UsageErrorsAreRefusedWithAReason) {
    struct Case {
        std::vector<std::string> arguments;
        const char* reason;
    };
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"catalog"}, "unexpected argument 'catalog'"},
        {{"-x"}, "unexpected argument '-x'"},
        {{"--library"}, "--library needs PATH"},
        {{"--library="}, "--library needs a value"},
        {{"--state", ""}, "--state needs a value"},
        {{"--command", ""}, "--command needs a value"},
        {{"--debug=1"}, "--debug takes no value"},
        {{"--retries", "2"}, "--retries needs --run-test"},
        {{"--run-test", "kb:led", "--retries", "two"}, "--retries needs a whole number, not 'two'"},
        {{"--answer", "-1"}, "--answer needs a whole number, not '-1'"},
        {{"--answer", "1x"}, "--answer needs a whole number, not '1x'"},
        {{"--answer", "99999999999"}, "--answer needs a whole number, not '99999999999'"},
        {{"--run-test", "keyboard0"}, "--run-test needs DEVICE:TEST, not 'keyboard0'"},
        {{"--run-test", ":led"}, "--run-test needs DEVICE:TEST, not ':led'"},
        {{"--run-test", "kb:"}, "--run-test needs DEVICE:TEST, not 'kb:'"},
    };
    for (const Case& c : cases) {
        try {
            Parse(c.arguments);
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.arguments);
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.reason);
        }
    }
}

TEST(HostOptionsTest, HelpDocumentsEveryOptionAndTheExitCodes) {
    const std::string help = HostOptions::Help("kestrin-host");
    for (const char* option : {"--library PATH", "--language LANG", "--state FILE", "--debug", "--identify",
                               "--catalog", "--version", "--run-test DEVICE:TEST", "--retries N", "--command XML",
                               "--answer N", "--quiet-events", "--help", "Exit status", "  0  ", "  1  ", "  2  ",
                               "Example"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(HostOptionsTest, EveryOptionTheHelpShowsIsTaken) {
    const std::map<std::string, std::string> samples{{"PATH", "/x/lib.so"}, {"LANG", "de"}, {"FILE", "/tmp/f"},
                                                     {"DEVICE:TEST", "kb:led"}, {"N", "1"}, {"XML", "<a/>"}};
    std::istringstream help(HostOptions::Help("kestrin-host"));
    std::size_t shown = 0;
    for (std::string line; std::getline(help, line);) {
        if (!line.starts_with("  --")) continue;
        std::istringstream words(line);
        std::string option, value;
        words >> option >> value;
        std::vector<std::string> arguments{"--run-test", "kb:led", option};  // --retries needs a test
        if (samples.contains(value)) arguments.push_back(samples.at(value));
        EXPECT_NO_THROW(Parse(arguments)) << line;
        ++shown;
    }
    EXPECT_EQ(shown, 13u);
}

}  // namespace
