#include "host/PromptAnswerer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace host {

namespace {

std::string Trim(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    const auto last = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), blank).base();
    return std::string(first, last);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

PromptAnswerer::PromptAnswerer(std::vector<std::string> answers, std::istream& terminal, bool echo,
                               ConsoleOutput& output)
    : scripted(answers.begin(), answers.end()), terminal(terminal), echo(echo), output(output) {}

std::string PromptAnswerer::Answer(const pugi::xml_node& prompt) {
    const std::vector<Choice> choices = ChoicesOf(prompt);
    std::lock_guard<std::mutex> lock(mutex);
    output.Write(Show(prompt, choices));
    return Response(scripted.empty() ? AskTerminal(choices) : TakeScripted());
}

std::vector<PromptAnswerer::Choice> PromptAnswerer::ChoicesOf(const pugi::xml_node& prompt) {
    std::vector<Choice> choices;
    for (const pugi::xml_node& option : prompt.children("option")) {
        choices.push_back({option.attribute("caption").value(), option.attribute("hotkey").value()});
    }
    return choices;
}

std::string PromptAnswerer::Show(const pugi::xml_node& prompt, const std::vector<Choice>& choices) {
    std::ostringstream text;
    const std::string device = prompt.attribute("device").value();
    const std::string test = prompt.attribute("test").value();
    const std::string asker = device + (device.empty() || test.empty() ? "" : "/") + test;
    text << "[prompt]" << (asker.empty() ? "" : " " + asker) << "\n" << prompt.text().get() << "\n";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        text << "  " << i << ") " << choices[i].caption;
        if (!choices[i].hotkey.empty()) text << " [" << choices[i].hotkey << "]";
        text << "\n";
    }
    return text.str();
}

std::optional<std::string> PromptAnswerer::TakeScripted() {
    const std::string value = scripted.front();
    scripted.pop_front();
    output.Write("answer: " + value + " (from --answer)\n");
    return value;
}

// Asks until the user types a choice; with nothing to choose, any line acknowledges the prompt.
std::optional<std::string> PromptAnswerer::AskTerminal(const std::vector<Choice>& choices) {
    const std::string request = choices.empty() ? "press Enter> "
                                                : "choice (0-" + std::to_string(choices.size() - 1) + " or hot key)> ";
    for (;;) {
        output.Write(request);
        std::string line;
        if (!std::getline(terminal, line)) {
            output.Write("\nno input left: answering without a value\n");
            return std::nullopt;
        }
        if (echo) output.Write(line + "\n");
        if (choices.empty()) return std::nullopt;
        if (const std::optional<std::size_t> index = Match(Trim(line), choices)) return std::to_string(*index);
        output.Write("not a choice: '" + Trim(line) + "'\n");
    }
}

// An option's number, or its hot key in either case.
std::optional<std::size_t> PromptAnswerer::Match(const std::string& typed, const std::vector<Choice>& choices) {
    std::size_t index = 0;
    const char* end = typed.data() + typed.size();
    const auto [stop, error] = std::from_chars(typed.data(), end, index);
    if (stop == end && !typed.empty()) {
        return error == std::errc() && index < choices.size() ? std::optional<std::size_t>(index) : std::nullopt;
    }
    const auto found = std::find_if(choices.begin(), choices.end(), [&](const Choice& choice) {
        return !choice.hotkey.empty() && SameIgnoringCase(typed, choice.hotkey);
    });
    return found == choices.end() ? std::nullopt : std::optional<std::size_t>(found - choices.begin());
}

std::string PromptAnswerer::Response(const std::optional<std::string>& value) {
    pugi::xml_document document;
    pugi::xml_node response = document.append_child("diagPromptResponse");
    if (value) response.append_attribute("value") = value->c_str();
    std::ostringstream xml;
    document.save(xml, "", pugi::format_raw | pugi::format_no_declaration);
    return xml.str();
}

}  // namespace host
