/*
 * Prints a prompt with its numbered options, obtains a choice and wraps it in a response element.
 * Answer runs the exchange: it writes the text from Show, then calls TakeScripted or AskPerson,
 * which both leave it to Match to recognise an option and return an empty optional for a
 * dismissal. The source is fixed at construction, so a run given scripted answers doesn't turn to
 * typed input once they are used up.
 */
#include "host/PromptAnswerer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

#include "host/HostText.h"

namespace host {

namespace {

std::string Trim(const std::string& text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // The backward search stops at first, so text that is all blanks gives an empty range instead
    // of one whose end lies before its start.
    const auto last = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(first), blank).base();
    return std::string(first, last);
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    // Taking both ends makes texts of different length unequal. The unsigned char parameters
    // matter because tolower is undefined for negative values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

std::vector<pugi::xml_node> OptionsOf(const pugi::xml_node& prompt) {
    std::vector<pugi::xml_node> options;
    for (const pugi::xml_node& option : prompt.children("option")) options.push_back(option);
    return options;
}

}  // namespace

// scriptedGiven is recorded separately because the queue shrinks with use and, once empty, would
// look as if no answers had been given.
PromptAnswerer::PromptAnswerer(std::vector<std::string> answers, TerminalInput& input, bool echo,
                               ConsoleOutput& shown, std::function<void()> onDismissed)
    : scriptedGiven(!answers.empty()), scripted(answers.begin(), answers.end()), input(input), echo(echo),
      shown(shown), onDismissed(std::move(onDismissed)) {}

PromptAnswerer::Answered PromptAnswerer::Answer(const pugi::xml_node& prompt) {
    const std::size_t options = OptionsOf(prompt).size();
    std::optional<std::size_t> choice;
    {
        // Held from showing the prompt until its answer is in, so another thread's prompt can't
        // come between. It is released before onDismissed runs, which keeps the callback outside
        // the lock.
        std::lock_guard<std::mutex> lock(mutex);
        shown.Write(Show(prompt));
        choice = scriptedGiven ? TakeScripted(prompt) : AskPerson(prompt);
    }
    if (choice) return {Response(*choice), choice, scriptedGiven ? "--answer" : echo ? "standard input" : "terminal"};
    shown.Write(Tr("kestrin-host: the prompt is dismissed; the test is not passed") + "\n");
    // Counted before the callback, so that Dismissed already includes this prompt when onDismissed
    // runs.
    dismissed.fetch_add(1);
    onDismissed();
    // Options are numbered from 0, so their count is the first number past them: with three
    // options, 0 to 2 are choices and 3 is sent.
    return {Response(options), std::nullopt, ""};
}

std::string PromptAnswerer::Show(const pugi::xml_node& prompt) const {
    std::ostringstream text;
    const std::string device = prompt.attribute("device").value();
    const std::string test = prompt.attribute("test").value();
    // The slash appears only when both names are there.
    const std::string asker = device + (device.empty() || test.empty() ? "" : "/") + test;
    text << "[prompt]" << (asker.empty() ? "" : " " + asker) << "\n" << prompt.text().get() << "\n";
    const std::vector<pugi::xml_node> options = OptionsOf(prompt);
    for (std::size_t i = 0; i < options.size(); ++i) {
        text << "  " << i << ") " << options[i].attribute("caption").value();
        const std::string hotkey = options[i].attribute("hotkey").value();
        if (!hotkey.empty()) text << " [" << hotkey << "]";
        text << "\n";
    }
    return text.str();
}

std::optional<std::size_t> PromptAnswerer::TakeScripted(const pugi::xml_node& prompt) {
    // Checked before the queue is touched, so an interrupted run doesn't use up an answer.
    if (input.Interrupted()) return std::nullopt;
    if (scripted.empty()) {
        shown.Write(Tr("kestrin-host: no --answer left for this prompt") + "\n");
        return std::nullopt;
    }
    const std::string value = scripted.front();
    // Removed before it is matched: an answer that fits no option is spent, and the next prompt
    // gets the one after it.
    scripted.pop_front();
    const std::optional<std::size_t> choice = Match(value, prompt);
    if (!choice) {
        shown.Write(Fill(Tr("kestrin-host: the answer '%s' from --answer is not one of the choices"), value) + "\n");
        return std::nullopt;
    }
    shown.Write(Fill(Tr("answer: %s (from --answer)"), std::to_string(*choice)) + "\n");
    return choice;
}

// Asks until the person types a choice; with nothing to choose, any line acknowledges.
std::optional<std::size_t> PromptAnswerer::AskPerson(const pugi::xml_node& prompt) {
    const std::size_t options = OptionsOf(prompt).size();
    // options - 1 is computed only when there are options; for zero the unsigned value would wrap
    // round.
    const std::string request =
        options == 0 ? Tr("press Enter") + "> "
                     : Fill(Tr("choice (0-%s, hot key or caption)"), std::to_string(options - 1)) + "> ";
    for (;;) {
        shown.Write(request);
        std::string line;
        const TerminalInput::Got got = input.ReadLine(line);
        if (got != TerminalInput::Got::line) {
            shown.Write("\n" + (got == TerminalInput::Got::end ? Tr("kestrin-host: no input left")
                                                               : Tr("kestrin-host: interrupted")) + "\n");
            return std::nullopt;
        }
        if (echo) shown.Write(line + "\n");
        if (options == 0) return 0;
        // There is no limit on attempts; the loop ends with a valid choice, the end of the input
        // or an interruption.
        if (const std::optional<std::size_t> choice = Match(line, prompt)) return choice;
        shown.Write(Fill(Tr("'%s' is not one of the choices"), Trim(line)) + "\n");
    }
}

std::optional<std::size_t> PromptAnswerer::Match(const std::string& answer, const pugi::xml_node& prompt) {
    const std::string typed = Trim(answer);
    const std::vector<pugi::xml_node> options = OptionsOf(prompt);
    std::size_t index = 0;
    const char* end = typed.data() + typed.size();
    const auto [stop, error] = std::from_chars(typed.data(), end, index);
    // Text that is a number throughout is judged as a number alone: with three options "7" is
    // refused even if a caption reads "7". A number too large for size_t also gets here, with
    // error set, and is refused. "2nd" stops early and is compared with the names below.
    if (!typed.empty() && stop == end) {
        return error == std::errc() && index < options.size() ? std::optional<std::size_t>(index) : std::nullopt;
    }
    // All hot keys are tried before any caption, so "n" picks the option with hot key N even if an
    // earlier option is captioned "n". Among equals the first option wins.
    for (const char* attribute : {"hotkey", "caption"}) {
        const auto found = std::find_if(options.begin(), options.end(), [&](const pugi::xml_node& option) {
            const std::string name = option.attribute(attribute).value();
            // Without the check for an empty name, a blank line would pick the first option that
            // has no hot key.
            return !name.empty() && SameIgnoringCase(typed, name);
        });
        if (found != options.end()) return static_cast<std::size_t>(found - options.begin());
    }
    return std::nullopt;
}

std::string PromptAnswerer::Response(std::size_t value) {
    pugi::xml_document document;
    document.append_child("diagPromptResponse").append_attribute("value") = std::to_string(value).c_str();
    std::ostringstream xml;
    // Gives the bare element, without XML declaration, indentation or line break.
    document.save(xml, "", pugi::format_raw | pugi::format_no_declaration);
    return xml.str();
}

}  // namespace host
