// doc/commands.md, the XML reference, run against the built library: each example's command goes
// through the exported functions of the library loaded with dlopen, its prompts are answered
// with the example's answers, and the reply and the events must be those the document shows.
// The document must also name every command the dispatcher knows and every error key the
// sources raise. This executable carries the console simulation (tests/sim), so that no
// example touches a real console. KESTRIN_RECORD_REPLIES=1 (scripts/record-replies) writes each
// reply and event block that differs anew, as one line with the placeholders put back, instead
// of comparing (the test is then skipped, so that a recording is never taken for a pass).

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "integration/KestrinLibrary.h"
#include "sim/SimulatedConsole.h"
#include "support/FileText.h"
#include "support/RecordingReplies.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

namespace fs = std::filesystem;

// Turns the Markdown reference into a list of examples and replays each against the loaded
// library, comparing reply and events with the text shown. ParseExamples builds the list and
// collects format problems, ExampleRun puts the library into the state the settings ask for, and
// RecordingHost is the single callback target that stores events and hands out scripted answers.
// Matches does the comparing and lets a placeholder stand for changing numbers. Two further tests
// read the project's sources as text with regular expressions and check that commands and error
// keys agree with the document.
const fs::path sourceDirectory = KESTRIN_SOURCE_DIR;
const fs::path reference = sourceDirectory / "doc" / "commands.md";

// What stands for a value that changes from run to run, and where the document may use it.
const std::string placeholder = "\xe2\x80\xa6";  // U+2026
// Built from the placeholder string, so it has to stay below it: objects at namespace scope in one
// file are initialised in the order of their definitions.
const std::vector<std::string> placeholderContexts = {"testTime=\"" + placeholder + "\"",
                                                      "Ran on CPU " + placeholder};
bool Placeheld(char c) { return (c >= '0' && c <= '9') || c == ':' || c == '.'; }

// The lines of the document a block's text stands on: the first (counted from 0) and how many.
struct BlockLines {
    std::size_t first = 0;
    std::size_t count = 0;
};

struct Example {
    std::string title;  // the heading above it
    int line = 0;       // of its first block
    std::multimap<std::string, std::string> settings;
    std::optional<std::string> command;
    std::vector<std::string> events;
    std::vector<std::string> answers;
    std::optional<std::string> reply;
    std::vector<BlockLines> eventLines;
    BlockLines replyLines;

    // Fits keys given once. For a repeated key it returns just one of the values, which is why
    // those are read with equal_range.
    std::string Setting(const std::string& key, const std::string& otherwise = "") const {
        const auto found = settings.find(key);
        return found == settings.end() ? otherwise : found->second;
    }
};

// A block's lines joined, each without the spaces that indent it: a reply may be broken into
// lines between its elements.
std::string Joined(const std::vector<std::string>& lines) {
    std::string joined;
    // For a blank line the search gives npos, and substr would throw on it; the minimum with the
    // size makes it an empty string.
    for (const std::string& line : lines) joined += line.substr(std::min(line.find_first_not_of(' '), line.size()));
    return joined;
}

// For "  a b " the text begins at 2 and its last character is at 4, so 4 + 1 - 2 = 3 characters
// remain: "a b". Blank text returns early, as there is no first character to count from.
std::string Trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
}

// The examples of the document, in order. A settings block or a command block begins an
// example (a command right after a settings block belongs to it); event, answer and reply
// blocks belong to the example before them.
std::vector<Example> ParseExamples(const std::string& markdown, std::vector<std::string>& problems) {
    std::vector<Example> examples;
    std::istringstream in(markdown);
    std::string line, title, role;
    std::vector<std::string> block;
    bool inBlock = false;
    int number = 0, blockLine = 0;
    const std::set<std::string> roles = {"settings", "command", "event", "answer", "reply"};
    const std::set<std::string> settingNames = {"library", "state",       "devices",  "model",   "before", "environment",
                                                "console", "language",    "initialized", "callback", "call"};
    auto begin = [&] {
        examples.emplace_back();
        examples.back().title = title;
        examples.back().line = blockLine;
    };
    auto close = [&] {
        if (role.empty()) return;
        if (role == "settings") {
            begin();
            for (const std::string& entry : block) {
                const std::size_t colon = entry.find(':');
                if (colon == std::string::npos) {
                    problems.push_back("line " + std::to_string(blockLine) + ": setting without ':': " + entry);
                    continue;
                }
                const std::string key = Trimmed(entry.substr(0, colon));
                if (!settingNames.contains(key))
                    problems.push_back("line " + std::to_string(blockLine) + ": unknown setting " + key);
                examples.back().settings.emplace(key, Trimmed(entry.substr(colon + 1)));
            }
            return;
        }
        if (role == "command" && (examples.empty() || examples.back().command || examples.back().reply)) begin();
        if (examples.empty()) {
            problems.push_back("line " + std::to_string(blockLine) + ": " + role + " block before any command");
            return;
        }
        Example& example = examples.back();
        if (example.reply) {
            problems.push_back("line " + std::to_string(blockLine) + ": " + role + " block after the reply");
            return;
        }
        const std::string text = Joined(block);
        const BlockLines lines{static_cast<std::size_t>(blockLine), block.size()};
        if (role == "command") example.command = text;
        if (role == "event") {
            example.events.push_back(text);
            example.eventLines.push_back(lines);
        }
        if (role == "answer") example.answers.push_back(text);
        if (role == "reply") {
            if (example.reply) problems.push_back("line " + std::to_string(blockLine) + ": a second reply");
            example.reply = text;
            example.replyLines = lines;
        }
    };
    while (std::getline(in, line)) {
        ++number;
        if (!inBlock && line.starts_with("#")) title = Trimmed(line.substr(line.find_first_not_of('#')));
        if (!line.starts_with("```")) {
            if (inBlock) block.push_back(line);
            continue;
        }
        if (inBlock) {
            close();
            inBlock = false;
            continue;
        }
        inBlock = true;
        block.clear();
        blockLine = number;
        const std::string info = Trimmed(line.substr(3));
        role = info == "settings" ? info : info.starts_with("xml ") ? Trimmed(info.substr(4)) : "";
        if (!role.empty() && !roles.contains(role)) {
            problems.push_back("line " + std::to_string(number) + ": unknown block role " + role);
            role.clear();
        }
    }
    for (const Example& example : examples) {
        if (!example.reply) problems.push_back("line " + std::to_string(example.line) + ": an example without reply");
        if (!example.command && example.Setting("call") != "SetCallback")
            problems.push_back("line " + std::to_string(example.line) + ": an example without command");
    }
    return examples;
}

// text as the document shows it, where a placeholder stands for a run of digits, ':' and '.'.
bool Matches(const std::string& shown, const std::string& text) {
    std::size_t s = 0, t = 0;
    while (s < shown.size()) {
        if (shown.compare(s, placeholder.size(), placeholder) == 0) {
            const std::size_t start = t;
            while (t < text.size() && Placeheld(text[t])) ++t;
            // A placeholder has to cover at least one character. It takes the whole run, so a
            // digit shown right behind it could not match.
            if (t == start) return false;
            s += placeholder.size();
            continue;
        }
        if (t >= text.size() || text[t] != shown[s]) return false;
        ++s;
        ++t;
    }
    // Text left over after the shown part is a mismatch too.
    return t == text.size();
}

// Where the document uses a placeholder outside the contexts that allow it.
std::vector<std::string> MisplacedPlaceholders(const std::string& shown) {
    // Works on a copy: permitted uses are cut out, and each placeholder still there is misplaced.
    std::string rest = shown;
    for (const std::string& context : placeholderContexts)
        for (std::size_t at; (at = rest.find(context)) != std::string::npos;) {
            const std::size_t after = at + context.size();
            // A digit, colon or dot directly behind the context would belong to the placeholder's
            // run, so this use stays in and gets reported.
            if (after < rest.size() && Placeheld(rest[after])) break;
            rest.replace(at, context.size(), "");
        }
    std::vector<std::string> misplaced;
    for (std::size_t at = rest.find(placeholder); at != std::string::npos; at = rest.find(placeholder, at + 1))
        misplaced.push_back(rest.substr(at >= 40 ? at - 40 : 0, 80));
    return misplaced;
}

// The host's side: records every event, answers the prompts in order with the example's
// answers (a prompt without one gets no answer) and every other event with nothing.
class RecordingHost {
public:
    // The callback is a plain function pointer that receives only the XML, so it needs one shared
    // object to reach. That object outlives each example, and Start has to reset it.
    static RecordingHost& Instance() {
        static RecordingHost host;
        return host;
    }
    static char* Callback(const char* xml) { return Instance().Receive(xml); }

    // Called after the setup of an example, so events from initialising, registering and the
    // "before" commands are not compared.
    void Start(const std::vector<std::string>& scripted) {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
        answers.assign(scripted.begin(), scripted.end());
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    std::size_t AnswersLeft() const {
        std::lock_guard<std::mutex> lock(mutex);
        return answers.size();
    }

private:
    char* Receive(const char* xml) {
        EXPECT_TRUE(WellFormedXml(xml)) << "event";
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(xml);
        // Only prompts use up answers. Other events, and prompts once the answers are gone, get
        // null, which stands for no answer.
        if (!events.back().starts_with("<diagPrompt") || answers.empty()) return nullptr;
        const std::string answer = answers.front();
        answers.pop_front();
        // The library takes the reply over and releases it as an array, so it has to come from
        // new[]; a pointer into the local string would dangle. The extra byte holds the
        // terminating zero.
        char* copy = new char[answer.size() + 1];
        std::memcpy(copy, answer.c_str(), answer.size() + 1);
        return copy;
    }
    // Mutable, because the const readers have to lock it as well.
    mutable std::mutex mutex;
    std::vector<std::string> events;
    std::deque<std::string> answers;
};

std::string Listed(const std::vector<std::string>& texts) {
    std::string listed;
    for (const std::string& text : texts) listed += "\n  " + text;
    return listed.empty() ? "\n  (none)" : listed;
}

// text as the document shows it: the values that change from run to run as the placeholder.
std::string Masked(const std::string& text) {
    static const std::regex varying("(testTime=\"|Ran on CPU )[0-9:.]+");
    return std::regex_replace(text, varying, "$1" + placeholder);
}

// The document with the block of lines replaced by text wherever the example shows something
// else than what the library gave.
class Rerecording {
public:
    void Note(const BlockLines& lines, const std::string& shown, const std::string& given) {
        if (!Matches(shown, given)) replacements[lines.first] = {lines.count, Masked(given)};
    }
    std::size_t Count() const { return replacements.size(); }
    std::string Applied(const std::string& markdown) const {
        std::vector<std::string> lines;
        std::istringstream in(markdown);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (auto entry = replacements.rbegin(); entry != replacements.rend(); ++entry) {
            const auto begin = lines.begin() + static_cast<std::ptrdiff_t>(entry->first);
            lines.erase(begin, begin + static_cast<std::ptrdiff_t>(entry->second.first));
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(entry->first), entry->second.second);
        }
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

private:
    std::map<std::size_t, std::pair<std::size_t, std::string>> replacements;
};

// One example run in the state its settings ask for.
class ExampleRun {
public:
    // Members are constructed in the order they are declared, so library and simulated console
    // exist before the body sets up files and variables. The process id in the directory name
    // keeps test processes running side by side apart.
    explicit ExampleRun(const Example& example)
        : example(example), library(example.Setting("library") == "sample" ? KESTRIN_SAMPLE_LIBRARY : KESTRIN_LIBRARY),
          console(static_cast<unsigned char>(std::stoi(example.Setting("console", "0")))),
          directory(fs::temp_directory_path() / ("kestrin-reference-" + std::to_string(getpid()))) {
        fs::create_directories(directory);
        // equal_range returns two iterators, so key is the current position and value is the end,
        // not a key with its value. The same holds for the loop in Run.
        for (auto [key, value] = example.settings.equal_range("environment"); key != value; ++key) {
            const std::size_t equals = key->second.find('=');
            environment.push_back(std::make_unique<ScopedEnvironmentVariable>(
                key->second.substr(0, equals), key->second.substr(equals + 1).c_str()));
        }
    }
    // Takes back what the run changed in the library: discovery files, initialisation and
    // language. The body runs before the members are destroyed, so the library object can still be
    // used here. The function pointer is null if the loaded library does not export the symbol.
    ~ExampleRun() {
        if (const auto use = UseDiscoveryFiles()) use(nullptr, nullptr);
        library.Uninitialize(nullptr);
        library.InitializeTCTranslator("en");
        fs::remove_all(directory);
    }

    // What the example's command gave: the reply and the events, in order.
    struct Outcome {
        std::string reply;
        std::vector<std::string> events;
    };

    Outcome Run() {
        library.InitializeTCTranslator(example.Setting("language", "en").c_str());
        PointDiscovery();
        library.Uninitialize(nullptr);
        if (example.Setting("initialized", "yes") == "yes") library.Initialize(InitXml().c_str());
        std::string reply;
        if (example.Setting("callback", "host") == "host") reply = library.Register(&RecordingHost::Callback);
        for (auto [key, value] = example.settings.equal_range("before"); key != value; ++key)
            library.Execute(key->second);
        RecordingHost::Instance().Start(example.answers);
        if (example.command) reply = library.Execute(*example.command);
        Outcome outcome{reply, RecordingHost::Instance().Events()};
        if (!RecordingReplies()) Compare(outcome.reply, outcome.events);
        EXPECT_EQ(RecordingHost::Instance().AnswersLeft(), 0u) << "answers no prompt asked for";
        if (example.settings.contains("console")) ExpectLedsRestored();
        return outcome;
    }

private:
    using Use = void (*)(const char*, const char*);
    Use UseDiscoveryFiles() { return reinterpret_cast<Use>(library.Symbol("KestrinSampleUseDiscoveryFiles")); }

    // Identification reads the input device list of the machine named and a model description file holding
    // the model line given (none: no file).
    void PointDiscovery() {
        const std::string devices = example.Setting("devices");
        if (devices.empty()) return;
        const auto use = UseDiscoveryFiles();
        ASSERT_NE(use, nullptr) << "device lists are read from a file only by the sample library";
        const fs::path model = directory / "kbmodel_desc.txt";
        if (example.settings.contains("model")) std::ofstream(model) << example.Setting("model") << "\n";
        use((fs::path(KESTRIN_TEST_FIXTURES) / "machines" / devices / "devices").c_str(), model.c_str());
    }
    std::string InitXml() {
        std::string init = "<init component=\"libkestrin.so\"";
        if (example.Setting("state") == "sample") {
            const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
            EXPECT_NE(write, nullptr) << "the sample state is written by the sample library";
            const fs::path state = directory / "state";
            if (write != nullptr) {
                EXPECT_EQ(write(state.c_str()), 1);
            }
            init += " persistentFilename=\"" + state.string() + "\"";
        }
        return init + "/>";
    }
    // An example that sets the console's LEDs shows a run that leaves them as they were.
    void ExpectLedsRestored() {
        const std::vector<std::string> calls = console.Calls();
        const std::string leds = example.Setting("console");
        ASSERT_GE(calls.size(), 4u) << "the console was not used:" << Listed(calls);
        EXPECT_EQ(calls[0], "open /dev/console");
        EXPECT_EQ(calls[1], "KDGETLED -> " + leds);
        EXPECT_EQ(calls[calls.size() - 2], "KDSETLED " + leds);
        EXPECT_EQ(calls.back(), "close");
    }
    void Compare(const std::string& reply, const std::vector<std::string>& events) {
        EXPECT_TRUE(Matches(*example.reply, reply)) << "reply, as the document shows it:\n  " << *example.reply
                                                    << "\nas the library gives it:\n  " << reply;
        bool same = events.size() == example.events.size();
        for (std::size_t i = 0; same && i < events.size(); ++i) same = Matches(example.events[i], events[i]);
        EXPECT_TRUE(same) << "events, as the document shows them:" << Listed(example.events)
                          << "\nas the library sends them:" << Listed(events);
    }

    // A reference, so the example has to outlive the run; the examples belong to the fixture.
    const Example& example;
    KestrinLibrary library;
    SimulatedConsole console;
    fs::path directory;
    std::vector<std::unique_ptr<ScopedEnvironmentVariable>> environment;
};

class CommandReference : public ::testing::Test {
protected:
    // Runs before each test, so every test reads and parses the document afresh. Format problems
    // are only collected here, and the test that runs the examples reports them.
    void SetUp() override {
        markdown = FileText(reference);
        ASSERT_FALSE(markdown.empty()) << reference;
        examples = ParseExamples(markdown, problems);
    }
    // The commands the documented examples send, by tag.
    std::set<std::string> CommandsShown() const {
        std::set<std::string> tags;
        for (const Example& example : examples)
            if (example.command) tags.insert(StrictXml::Parse(*example.command).root.name);
        return tags;
    }

    std::string markdown;
    std::vector<std::string> problems;
    std::vector<Example> examples;
};

// The text of an xmldef constant: its identifier without a trailing "_x".
std::string XmldefText(std::string identifier) {
    if (identifier.ends_with("_x")) identifier.resize(identifier.size() - 2);
    return identifier;
}

// The rows of the document's error table: key, errorCode.
std::map<std::string, std::string> ErrorTable(const std::string& markdown) {
    std::map<std::string, std::string> rows;
    // The leading newline ties the match to the start of a line, so the title quoted in running
    // text is not taken for the section.
    const std::size_t section = markdown.find("\n## Error keys");
    if (section == std::string::npos) return rows;
    // A row needs a key and a code of Q with eight upper-case hex digits, both in backticks. The
    // header and the separator row do not fit and are skipped.
    const std::regex row(R"(^\| `([^`]*)` \| `(Q[0-9A-F]{8})` \|)");
    std::istringstream in(markdown.substr(section + 1));
    std::string line;
    // Drops the section's own heading, which begins with "## " and would otherwise end the loop at
    // once.
    std::getline(in, line);
    while (std::getline(in, line) && !line.starts_with("## "))
        if (std::smatch match; std::regex_search(line, match, row)) rows[match[1]] = match[2];
    return rows;
}

// The 32-bit FNV-1a hash of the key, written as Q and eight hex digits: "a" gives QE40C292C. The
// unsigned 32-bit type makes the multiplication wrap as the hash requires, and unsigned char keeps
// bytes above 127 from being sign-extended.
std::string ErrorCode(const std::string& key) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 16777619u;
    }
    char code[16];
    std::snprintf(code, sizeof code, "Q%08X", static_cast<unsigned>(hash));
    return code;
}

// Every message an error object of the library is made with: a text given where it is
// constructed, or the constant it is given, defined in the same source or (as the messages
// raised in several places) in another one.
std::set<std::string> ErrorKeysInTheSources() {
    // Finds a text in quotes as the first argument, with or without a variable name or a Translate
    // call: both QuilError("text" and QuilError e(Translate("text" fit.
    const std::regex literal(R"re(\b(?:QuilError|QuilWarning|FrontendError)(?:\s+\w+)?\s*\(\s*(?:Translate\(\s*)?"([^"]+)")re");
    // Finds an identifier as the first argument, with an optional qualifier. The comma after it is
    // required, so a parameter declaration, where a name follows the type, does not fit.
    const std::regex named(R"re(\b(?:QuilError|QuilWarning|FrontendError)(?:\s+\w+)?\s*\(\s*(?:\w+::)?([A-Za-z_]\w*)\s*,)re");
    std::vector<std::string> sources;
    // Only these folders are searched, so errors raised in a new one would go unchecked until it
    // is added.
    for (const char* folder : {"common", "component", "framework", "keyboard"}) {
        for (const auto& entry : fs::recursive_directory_iterator(sourceDirectory / folder)) {
            if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") sources.push_back(FileText(entry.path()));
        }
    }
    const auto definition = [&](const std::string& name, const std::string& source) -> std::optional<std::string> {
        const std::regex defined("\\b" + name + R"re(\s*=\s*(?:TranslatableText\(\s*)?"([^"]+)")re");
        // The file that uses the name is searched first, because another file may define the same
        // name with a different text.
        if (std::smatch found; std::regex_search(source, found, defined)) return found[1];
        for (const std::string& other : sources) {
            if (std::smatch found; std::regex_search(other, found, defined)) return found[1];
        }
        return std::nullopt;
    };
    std::set<std::string> keys;
    for (const std::string& source : sources) {
        for (std::sregex_iterator m(source.begin(), source.end(), literal), end; m != end; ++m) keys.insert((*m)[1]);
        for (std::sregex_iterator m(source.begin(), source.end(), named), end; m != end; ++m) {
            // An identifier without a definition as text, such as a variable holding a message, is
            // skipped.
            if (const std::optional<std::string> text = definition((*m)[1].str(), source)) keys.insert(*text);
        }
    }
    return keys;
}

}  // namespace

TEST_F(CommandReference, EveryExampleGivesTheReplyAndEventsShown) {
    EXPECT_TRUE(problems.empty()) << Listed(problems);
    ASSERT_FALSE(examples.empty());
    Rerecording rerecording;
    for (const Example& example : examples) {
        SCOPED_TRACE("example \"" + example.title + "\" at doc/commands.md line " + std::to_string(example.line));
        std::vector<std::string> shown = example.events;
        shown.push_back(example.reply.value_or(""));
        for (const std::string& text : shown) EXPECT_EQ(MisplacedPlaceholders(text), std::vector<std::string>{});
        const ExampleRun::Outcome outcome = ExampleRun(example).Run();
        if (!RecordingReplies()) continue;
        rerecording.Note(example.replyLines, example.reply.value_or(""), outcome.reply);
        // Events are written anew one for one; a changed number of them is the writer's to show.
        EXPECT_EQ(outcome.events.size(), example.events.size()) << "events, as the library sends them:"
                                                                << Listed(outcome.events);
        for (std::size_t i = 0; i < example.events.size() && i < outcome.events.size(); ++i)
            rerecording.Note(example.eventLines[i], example.events[i], outcome.events[i]);
    }
    if (!RecordingReplies()) return;
    std::ofstream(reference, std::ios::binary) << rerecording.Applied(markdown);
    GTEST_SKIP() << rerecording.Count() << " blocks of " << reference << " recorded anew";
}

TEST_F(CommandReference, EveryCommandOfTheDispatcherHasAnExample) {
    const std::string dispatcher = FileText(sourceDirectory / "component" / "CommandDispatcher.cpp");
    // A table entry begins with either an xmldef constant or a quoted name, followed by a
    // DeviceAccess value. Group 1 holds the constant and group 2 the name, and only one of them
    // takes part in a match.
    const std::regex entry(R"re(\{\s*(?:xmldef::(\w+)|"(\w+)")\s*,\s*DeviceAccess::)re");
    std::set<std::string> known;
    for (std::sregex_iterator m(dispatcher.begin(), dispatcher.end(), entry), end; m != end; ++m)
        known.insert((*m)[1].matched ? XmldefText((*m)[1]) : (*m)[2].str());
    // If the table's layout changed and the expression found nothing, the loop below would pass
    // without checking anything; this bound makes that a failure.
    ASSERT_GE(known.size(), 9u) << "the dispatcher's command table was not found";
    const std::set<std::string> shown = CommandsShown();
    for (const std::string& command : known) {
        EXPECT_TRUE(shown.contains(command)) << command << " has no example";
        EXPECT_NE(markdown.find("\n### `" + command + "`"), std::string::npos) << command << " has no section";
    }
}

TEST_F(CommandReference, EveryErrorKeyOfTheSourcesIsInTheErrorTable) {
    const std::set<std::string> keys = ErrorKeysInTheSources();
    // One key known to exist shows that the search works at all, as an empty set would pass the
    // first loop.
    ASSERT_TRUE(keys.contains("Invalid Command")) << "the error keys were not found in the sources";
    const std::map<std::string, std::string> table = ErrorTable(markdown);
    for (const std::string& key : keys) EXPECT_TRUE(table.contains(key)) << key << " is not in the error table";
    // The reverse direction: each documented key must still be raised somewhere, and its code is
    // computed afresh from the key.
    for (const auto& [key, code] : table) {
        EXPECT_TRUE(keys.contains(key)) << key << " is in the error table but raised nowhere";
        EXPECT_EQ(code, ErrorCode(key)) << key;
    }
}
