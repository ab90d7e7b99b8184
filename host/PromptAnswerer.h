#pragma once
// Shows the component's prompts and obtains the answers: first from the scripted --answer
// values, in order, then from the user's typing. Prompts may arrive on several threads at once;
// they are shown and answered one at a time.
#include <cstddef>
#include <deque>
#include <istream>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/ConsoleOutput.h"

namespace host {

class PromptAnswerer {
public:
    // echo: show each line read, for input that is not a terminal (which shows the typing itself).
    PromptAnswerer(std::vector<std::string> scripted, std::istream& terminal, bool echo, ConsoleOutput& output);

    // The diagPromptResponse element answering a diagPrompt element: value="N" for option N, no
    // value at all when there is no answer (the terminal's input has ended).
    std::string Answer(const pugi::xml_node& prompt);

private:
    struct Choice {
        std::string caption;
        std::string hotkey;
    };

    static std::vector<Choice> ChoicesOf(const pugi::xml_node& prompt);
    static std::string Show(const pugi::xml_node& prompt, const std::vector<Choice>& choices);
    std::optional<std::string> TakeScripted();
    std::optional<std::string> AskTerminal(const std::vector<Choice>& choices);
    static std::optional<std::size_t> Match(const std::string& typed, const std::vector<Choice>& choices);
    static std::string Response(const std::optional<std::string>& value);

    std::mutex mutex;
    std::deque<std::string> scripted;
    std::istream& terminal;
    const bool echo;
    ConsoleOutput& output;
};

}  // namespace host
