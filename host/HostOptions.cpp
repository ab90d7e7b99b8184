/*
 * Reads a command line into a HostOptions and writes the help text, both driven by one table of
 * options. The short option string, the long option list and the help are all built from that
 * table, and each row carries the function that stores its value. Parse presets the language, lets
 * Read run getopt_long over the words and apply the rows in command-line order, and turns a
 * rejection into a UsageError. Checks that concern several options wait until the whole line is
 * read. getopt_long keeps its position in global variables, so two parses must not run at the same
 * time.
 */
#include "host/HostOptions.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "host/HostText.h"

namespace host {

namespace {

using Kind = HostOptions::Request::Kind;

// One command-line option: its names, the name of its value (null for a switch), its help and
// what it does to the options. The help of --help and of the manual page come from this table.
struct Option {
    const char* name;
    char shortName;  // 0: none
    // Null or not also decides how getopt_long reads the option: a name here means that a value is
    // required.
    const char* value;
    const char* help;
    // A plain function pointer, so the lambdas in the table cannot capture; a switch is handed an
    // empty string.
    void (*apply)(HostOptions&, const std::string&);
};

// Parse catches this exception and adds the format. Being noreturn, it lets FormatNamed end
// without a return value.
[[noreturn]] void Reject(const std::string& message) { throw std::invalid_argument(message); }

// Takes digits only, over the whole value: "3x" stops before the end, "-1" and " 3" do not start
// with a digit, and a number too large for unsigned sets error, so all of them are rejected.
unsigned Count(const std::string& option, const std::string& value) {
    unsigned count = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, count);
    if (value.empty() || error != std::errc() || stop != end) {
        Reject(Fill(Fill(Tr("%s needs a whole number, not '%s'"), option), value));
    }
    return count;
}

std::string NonEmpty(const std::string& option, const std::string& value) {
    // getopt_long accepts "--state=" as an option with a value, an empty one, so emptiness has to
    // be checked here.
    if (value.empty()) Reject(Fill(Tr("%s needs a value"), option));
    return value;
}

// DEVICE:TEST, split at the last colon (device names may carry one, test names do not).
HostOptions::Request RunTestRequest(const std::string& deviceAndTest) {
    const std::size_t colon = deviceAndTest.rfind(':');
    // Both sides must be non-empty: "ledTest", ":ledTest" and "keyboard0:" are rejected, while
    // "a:b:c" gives device "a:b" and test "c".
    if (colon == std::string::npos || colon == 0 || colon + 1 == deviceAndTest.size()) {
        Reject(Fill(Tr("--run-test needs DEVICE:TEST, not '%s'"), deviceAndTest));
    }
    return {Kind::RunTest, deviceAndTest.substr(0, colon), deviceAndTest.substr(colon + 1), ""};
}

// Names match exactly, in lower case.
HostOptions::Format FormatNamed(const std::string& name) {
    if (name == "xml") return HostOptions::Format::xml;
    if (name == "json") return HostOptions::Format::json;
    if (name == "summary") return HostOptions::Format::summary;
    if (name == "junit") return HostOptions::Format::junit;
    if (name == "tap") return HostOptions::Format::tap;
    Reject(Fill(Tr("--format needs xml, json, summary, junit or tap, not '%s'"), name));
}

// The position of a row is its identity: its long option has the value firstLongValue plus that
// position, and Found and Read index the table with it. Rows that assign let the last use win;
// rows that push_back keep every use in order. The help shows the rows in this order.
const Option options[] = {
    {"library", 'L', "PATH", "load the component from PATH (default: libkestrin.so beside this program, else "
                             "the installed one)",
     [](HostOptions& o, const std::string& v) { o.library = NonEmpty("--library", v); }},
    {"language", 'l', "LANG", "language of the texts, e.g. de (default: from LANGUAGE, LC_ALL, LC_MESSAGES or "
                              "LANG, else en)",
     [](HostOptions& o, const std::string& v) { o.language = v; }},
    {"state", 's', "FILE", "restore the component's state from FILE, save it there at the end",
     [](HostOptions& o, const std::string& v) { o.stateFile = NonEmpty("--state", v); }},
    {"debug", 'd', nullptr, "switch on the component's debug output",
     [](HostOptions& o, const std::string&) { o.debug = true; }},
    {"identify", 'i', nullptr, "send the identification command",
     [](HostOptions& o, const std::string&) { o.requests.push_back({Kind::Identify, "", "", ""}); }},
    {"catalog", 'c', nullptr, "send the catalog command",
     [](HostOptions& o, const std::string&) { o.requests.push_back({Kind::Catalog, "", "", ""}); }},
    {"diag-version", 0, nullptr, "ask the component for its diagnostics version",
     [](HostOptions& o, const std::string&) { o.requests.push_back({Kind::Version, "", "", ""}); }},
    {"run-test", 'r', "DEVICE:TEST", "run TEST on DEVICE (repeatable); identifies first when DEVICE is not "
                                     "known yet",
     [](HostOptions& o, const std::string& v) { o.requests.push_back(RunTestRequest(v)); }},
    {"retries", 'n', "N", "retries attribute of every --run-test command",
     [](HostOptions& o, const std::string& v) { o.retries = Count("--retries", v); }},
    {"command", 'x', "XML", "send XML as it is (repeatable; component= added when missing)",
     [](HostOptions& o, const std::string& v) { o.requests.push_back({Kind::Raw, "", "", NonEmpty("--command", v)}); }},
    {"answer", 'a', "ANSWER", "answer the next prompt with ANSWER: an option's number, hot key or caption "
                              "(repeatable, in order; once they are used up, prompts are dismissed)",
     [](HostOptions& o, const std::string& v) { o.answers.push_back(NonEmpty("--answer", v)); }},
    {"format", 'f', "FORMAT", "how replies are printed: xml (default), json (one record per line for each "
                              "reply, event and prompt, and a summary), summary (one line per test), junit "
                              "(a JUnit XML test suite at the end) or tap (TAP 14 at the end)",
     [](HostOptions& o, const std::string& v) { o.format = FormatNamed(v); }},
    {"station", 0, "NAME", "the test station's name, in every format",
     [](HostOptions& o, const std::string& v) { o.station.name = NonEmpty("--station", v); }},
    {"operator", 0, "NAME", "who runs the tests, in every format",
     [](HostOptions& o, const std::string& v) { o.station.operatorName = NonEmpty("--operator", v); }},
    {"serial", 0, "SERIAL", "the machine's serial number, in every format (default: its DMI product serial, "
                            "where readable)",
     [](HostOptions& o, const std::string& v) { o.station.serial = NonEmpty("--serial", v); }},
    {"results", 0, "FILE", "append the run's JSON records to FILE (locked, so that runs accumulate), whatever "
                           "the format",
     [](HostOptions& o, const std::string& v) { o.resultsFile = NonEmpty("--results", v); }},
    {"quiet-events", 'q', nullptr, "do not print the component's log and progress events",
     [](HostOptions& o, const std::string&) { o.quietEvents = true; }},
    {"help", 'h', nullptr, "show this help and exit",
     [](HostOptions& o, const std::string&) { o.help = true; }},
    {"version", 'V', nullptr, "show the version of this program and of the component, and exit",
     [](HostOptions& o, const std::string&) { o.version = true; }},
};

// Above every single-byte character, so that a code tells a long option from a short letter.
constexpr int firstLongValue = 256;

// The option that getopt_long reported, by its short name or its index in the table.
const Option* Found(int code, int index) {
    // getopt_long sets the index only for a long option; a short one leaves it at the -1 that Read
    // put there and is looked up by its letter.
    if (index >= 0) return &options[index];
    if (code >= firstLongValue) return &options[code - firstLongValue];
    const auto found = std::find_if(std::begin(options), std::end(options),
                                    [&](const Option& option) { return option.shortName == code; });
    return found == std::end(options) ? nullptr : found;
}

// Gives "+:L:l:s:dicr:n:x:a:f:qhV" for the present table: a colon follows each letter that needs a
// value, and rows without a letter are left out.
std::string ShortOptions() {
    std::string shortOptions = "+:";  // stop at the first operand; report a missing value as ':'
    for (const Option& option : options) {
        if (option.shortName == 0) continue;
        shortOptions += option.shortName;
        if (option.value) shortOptions += ':';
    }
    return shortOptions;
}

std::vector<option> LongOptions() {
    std::vector<option> longOptions;
    // Each its own value: glibc takes an abbreviation that fits options with equal values as the
    // first of them instead of calling it ambiguous.
    int value = firstLongValue;
    for (const Option& o : options) {
        longOptions.push_back({o.name, o.value ? required_argument : no_argument, nullptr, value++});
    }
    // getopt_long finds the end of the list by this all-zero entry.
    longOptions.push_back({nullptr, 0, nullptr, 0});
    return longOptions;
}

// The option word as the user wrote it, for messages.
std::string Written(const std::vector<char*>& argv, int code) {
    if (code > 0 && code < firstLongValue && code != '?' && code != ':') return std::string("-") + static_cast<char>(code);
    // By the time getopt_long reports the error it has moved optind past the word at fault, so
    // that word is the one before. For "--colour=red" the message names "--colour".
    const std::string word = argv[static_cast<std::size_t>(optind - 1)];
    return word.substr(0, word.find('='));
}

std::string OptionName(const Option& option) { return std::string("--") + option.name; }

// Text wrapped to lines of at most width characters, every line but the first indented.
std::string Wrapped(const std::string& text, std::size_t indent, std::size_t width) {
    std::istringstream words(text);
    std::string wrapped;
    std::size_t column = indent;
    for (std::string word; words >> word;) {
        // The 1 is the blank before the word. With a width of 79, a word of 8 characters still
        // fits at column 70 (70 + 1 + 8 = 79) and one of 9 starts a new line. A word longer than a
        // whole line is not split.
        if (column > indent && column + 1 + word.size() > width) {
            wrapped += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > indent) {
            wrapped += ' ';
            ++column;
        }
        wrapped += word;
        column += word.size();
    }
    return wrapped;
}

}  // namespace

namespace {

// The options of arguments into parsed, in order; throws std::invalid_argument at the first
// that the usage does not allow.
void Read(const std::vector<std::string>& arguments, HostOptions& parsed) {
    // getopt_long skips the first word as the program's name, so one has to stand there.
    std::vector<std::string> words{"kestrin-host"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers go into the strings of words, so they are taken only after its last insertion;
    // words must not change while argv is in use.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string shortOptions = ShortOptions();
    const std::vector<option> longOptions = LongOptions();
    optind = 0;  // a fresh scan each time
    // getopt_long prints nothing itself; errors are thrown with translated texts instead.
    opterr = 0;
    for (;;) {
        // Reset on each round: a short option leaves index alone, and a value left from an earlier
        // long option would make Found return that option again.
        int index = -1;
        const int code = getopt_long(static_cast<int>(words.size()), argv.data(), shortOptions.c_str(),
                                     longOptions.data(), &index);
        if (code == -1) break;
        // The colon at the head of the short option string makes a missing value arrive as ':' and
        // not as '?'.
        if (code == ':') Reject(Fill(Tr("%s needs a value"), Written(argv, code)));
        const Option* option = code == '?' ? nullptr : Found(code, index);
        if (option == nullptr) {
            // optopt tells the kinds of '?' apart. An unknown short option leaves its letter
            // there; a switch given a value leaves its long value, so "--debug=1" gives 259, row 3
            // of the table; an unknown or ambiguous long option leaves 0.
            if (optopt > 0 && optopt < firstLongValue) {
                Reject(Fill(Tr("unknown option '-%s'"), std::string(1, static_cast<char>(optopt))));
            }
            // A switch given a value reports as itself; anything else names no option.
            if (optopt >= firstLongValue)
                Reject(Fill(Tr("%s takes no value"), OptionName(options[optopt - firstLongValue])));
            Reject(Fill(Tr("unknown or ambiguous option '%s'"), Written(argv, code)));
        }
        // Applied at once, so what came before a later error is already in parsed; optarg is null
        // for a switch.
        option->apply(parsed, optarg ? optarg : "");
    }
    // Scanning ends at the first operand or after "--"; whatever is left is an operand, and the
    // program takes none.
    if (optind < static_cast<int>(words.size())) Reject(Fill(Tr("unexpected argument '%s'"), words[optind]));
    // Checked after the scan so that --retries may stand before or after --run-test. A count of 0
    // is still a count given, because retries is optional.
    const bool runsTests = std::any_of(parsed.requests.begin(), parsed.requests.end(),
                                       [](const HostOptions::Request& r) { return r.kind == Kind::RunTest; });
    if (parsed.retries && !runsTests) Reject(Tr("--retries needs --run-test"));
    // Only command options fill requests, so "--debug" alone still gets this default job.
    if (parsed.requests.empty()) parsed.requests = {{Kind::Identify, "", "", ""}, {Kind::Catalog, "", "", ""}};
}

}  // namespace

// Failure of any kind gives an empty string, which Station takes as unknown.
std::string HostOptions::Station::MachineSerial(const char* path) {
    // Without blocking, and a little of it at most: whatever stands at the path.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat status {};
    char text[128];
    // Only a regular file is read; for anything else, or a failed fstat, got is -1 and the serial
    // stays empty. One read takes at most 128 bytes.
    const ssize_t got = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? read(fd, text, sizeof text) : -1;
    close(fd);
    std::string serial(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    // Cuts trailing white space, such as the line break in "ABC123\n". The reverse search stops at
    // the last other character and base() points just after it; text that is all white space
    // becomes empty.
    serial.erase(std::find_if(serial.rbegin(), serial.rend(), [](unsigned char c) { return std::isspace(c) == 0; })
                     .base(),
                 serial.end());
    return serial;
}

HostOptions HostOptions::Parse(const std::vector<std::string>& arguments, const std::string& language) {
    // Declared outside the try so that the catch can read the format reached so far: "--format
    // json --bogus" is reported as json, "--bogus --format json" as the default xml.
    HostOptions parsed;
    parsed.language = language;
    try {
        Read(arguments, parsed);
    } catch (const std::invalid_argument& e) {
        throw UsageError(e.what(), parsed.format);
    }
    return parsed;
}

std::string HostOptions::Help(const std::string& program) {
    constexpr std::size_t helpColumn = 29;
    constexpr std::size_t width = 79;
    std::ostringstream text;
    text << "Usage: " << program << " [OPTION]...\n"
         << "Loads the keyboard test component, initialises it, sends it commands and prints\n"
         << "their replies on standard output. Prompts are shown on the terminal (else on\n"
         << "standard error) and answered from --answer or from standard input; events and\n"
         << "notes go to standard error. A prompt nobody answers (end of input, no --answer\n"
         << "left, an answer that is not a choice, Ctrl-C) is dismissed: the test does not\n"
         << "pass. Without a command option it identifies the devices and prints the test\n"
         << "catalog.\n\n"
         << "Options:\n";
    for (const Option& option : options) {
        // Both forms are six characters wide, so the long names line up.
        std::string left = option.shortName ? std::string("  -") + option.shortName + ", " : std::string("      ");
        left += OptionName(option) + (option.value ? std::string("=") + option.value : "");
        // Two blanks must fit between the option and its help. "  -L, --library=PATH" has 20
        // characters and shares its line; "  -r, --run-test=DEVICE:TEST" has 28, too many for
        // column 29, so its help starts on the next line.
        if (left.size() + 2 > helpColumn) {
            text << left << "\n";
            left.clear();
        }
        left.resize(helpColumn, ' ');
        text << left << Wrapped(option.help, helpColumn, width) << "\n";
    }
    text << "\nExit status:\n"
         << "  0  every reply was a success (an empty reply where the command gives none)\n"
         << "  1  a test failed, a command answered an error, the state was not saved, or a\n"
         << "     reply could not be written to standard output\n"
         << "  2  usage error, or the component cannot be loaded\n"
         << "  3  a test was canceled, blocked or not answered (and none failed)\n\n"
         << "Example:\n"
         << "  " << program << " --run-test keyboard0:ledTest --state /var/tmp/kb.state\n";
    return text.str();
}

}  // namespace host
