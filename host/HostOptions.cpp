#include "host/HostOptions.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>

namespace host {

namespace {

using Kind = HostOptions::Request::Kind;

// One command-line option: its name, the name of its value (null for a switch), its help line
// and what it does to the options.
struct Option {
    const char* name;
    const char* value;
    const char* help;
    void (*apply)(HostOptions&, const std::string&);
};

[[noreturn]] void Reject(const std::string& message) { throw std::invalid_argument(message); }

unsigned Count(const std::string& option, const std::string& value) {
    unsigned count = 0;
    const char* end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, count);
    if (value.empty() || error != std::errc() || stop != end) {
        Reject(option + " needs a whole number, not '" + value + "'");
    }
    return count;
}

std::string NonEmpty(const std::string& option, const std::string& value) {
    if (value.empty()) Reject(option + " needs a value");
    return value;
}

// DEVICE:TEST, split at the last colon (device names may carry one, test names do not).
HostOptions::Request RunTestRequest(const std::string& deviceAndTest) {
    const std::size_t colon = deviceAndTest.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == deviceAndTest.size()) {
        Reject("--run-test needs DEVICE:TEST, not '" + deviceAndTest + "'");
    }
    return {Kind::RunTest, deviceAndTest.substr(0, colon), deviceAndTest.substr(colon + 1), ""};
}

const Option options[] = {
    {"--library", "PATH", "load the component from PATH (default: libkestrin.so beside this program, else the installed one)",
     [](HostOptions& o, const std::string& v) { o.library = NonEmpty("--library", v); }},
    {"--language", "LANG", "language of the component's texts, e.g. de (default: from $LANG, else en)",
     [](HostOptions& o, const std::string& v) { o.language = v; }},
    {"--state", "FILE", "restore the component's state from FILE, save it there at the end",
     [](HostOptions& o, const std::string& v) { o.stateFile = NonEmpty("--state", v); }},
    {"--debug", nullptr, "switch on the component's debug output",
     [](HostOptions& o, const std::string&) { o.debug = true; }},
    {"--identify", nullptr, "send the identification command",
     [](HostOptions& o, const std::string&) { o.requests.push_back({Kind::Identify, "", "", ""}); }},
    {"--catalog", nullptr, "send the catalog command",
     [](HostOptions& o, const std::string&) { o.requests.push_back({Kind::Catalog, "", "", ""}); }},
    {"--version", nullptr, "ask the component for its diagnostics version",
     [](HostOptions& o, const std::string&) { o.requests.push_back({Kind::Version, "", "", ""}); }},
    {"--run-test", "DEVICE:TEST", "run TEST on DEVICE (repeatable)",
     [](HostOptions& o, const std::string& v) { o.requests.push_back(RunTestRequest(v)); }},
    {"--retries", "N", "retries attribute of every --run-test command",
     [](HostOptions& o, const std::string& v) { o.retries = Count("--retries", v); }},
    {"--command", "XML", "send XML as it is (repeatable; component= added when missing)",
     [](HostOptions& o, const std::string& v) { o.requests.push_back({Kind::Raw, "", "", NonEmpty("--command", v)}); }},
    {"--answer", "N", "answer the next prompt with option N (repeatable, in order)",
     [](HostOptions& o, const std::string& v) { o.answers.push_back(std::to_string(Count("--answer", v))); }},
    {"--quiet-events", nullptr, "do not print the component's log and progress events",
     [](HostOptions& o, const std::string&) { o.quietEvents = true; }},
    {"--help", nullptr, "show this help and exit",
     [](HostOptions& o, const std::string&) { o.help = true; }},
};

const Option& Find(const std::string& name) {
    const auto found = std::find_if(std::begin(options), std::end(options),
                                    [&](const Option& option) { return name == option.name; });
    if (found == std::end(options)) Reject("unknown option '" + name + "'");
    return *found;
}

}  // namespace

HostOptions HostOptions::Parse(const std::vector<std::string>& arguments, const char* langVariable) {
    HostOptions parsed;
    parsed.language = LanguageOf(langVariable);
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument = arguments[i] == "-h" ? "--help" : arguments[i];
        if (!argument.starts_with("--")) Reject("unexpected argument '" + argument + "'");
        const std::size_t equals = argument.find('=');
        const Option& option = Find(argument.substr(0, equals));
        std::string value;
        if (equals != std::string::npos) {
            if (option.value == nullptr) Reject(std::string(option.name) + " takes no value");
            value = argument.substr(equals + 1);
        } else if (option.value != nullptr) {
            if (i + 1 == arguments.size()) Reject(std::string(option.name) + " needs " + option.value);
            value = arguments[++i];
        }
        option.apply(parsed, value);
    }
    const bool runsTests = std::any_of(parsed.requests.begin(), parsed.requests.end(),
                                       [](const Request& r) { return r.kind == Kind::RunTest; });
    if (parsed.retries && !runsTests) Reject("--retries needs --run-test");
    if (parsed.requests.empty()) parsed.requests = {{Kind::Identify, "", "", ""}, {Kind::Catalog, "", "", ""}};
    return parsed;
}

std::string HostOptions::LanguageOf(const char* langVariable) {
    const std::string lang = langVariable ? langVariable : "";
    const std::string language = lang.substr(0, lang.find_first_of("_.@"));
    return language.empty() || language == "C" || language == "POSIX" ? "en" : language;
}

std::string HostOptions::Help(const std::string& program) {
    std::ostringstream text;
    text << "Usage: " << program << " [OPTION]...\n"
         << "Loads the keyboard test component, initialises it, sends it commands and prints every\n"
         << "reply and event; prompts are shown here and answered from --answer or from stdin\n"
         << "(a number or an option's hot key; end of input answers nothing).\n"
         << "Without a command option it identifies the devices and prints the test catalog.\n\n"
         << "Options:\n";
    for (const Option& option : options) {
        std::string left = std::string("  ") + option.name + (option.value ? std::string(" ") + option.value : "");
        left.resize(std::max<std::size_t>(left.size() + 2, 26), ' ');
        text << left << option.help << "\n";
    }
    text << "  -h                      same as --help\n\n"
         << "Exit status:\n"
         << "  0  every reply was a success\n"
         << "  1  a reply was an error element, a result whose currentState is failed, a reply that is not XML,\n"
         << "     or the component did not initialise\n"
         << "  2  usage error, or the component library or one of its entry points cannot be loaded\n\n"
         << "Example:\n"
         << "  " << program << " --run-test keyboard0:ledTest --retries 1 --answer 0 --state /tmp/kb.state\n";
    return text.str();
}

}  // namespace host
