#pragma once
// Shows the component's prompts to the person and obtains the answers: from the scripted
// --answer values, in order, when there are any, else from the person's typing. A prompt
// nobody answered (the typing ended, the --answer values are used up or one of them is not a
// choice, the run was interrupted) is dismissed: the answer is a value outside the prompt's
// options, which the tests read as cancelled by the user. Prompts may arrive on several threads
// at once; they are shown and answered one at a time.
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/ConsoleOutput.h"
#include "host/TerminalInput.h"

namespace host {

class PromptAnswerer {
public:
    // scripted: the --answer values (none: the person answers). echo: show each line read, for
    // input that is not a terminal (which shows the typing itself). onDismissed runs after a
    // prompt was dismissed, on the prompt's thread.
    PromptAnswerer(std::vector<std::string> scripted, TerminalInput& input, bool echo, ConsoleOutput& shown,
                   std::function<void()> onDismissed);

    struct Answered {
        std::string response;               // the diagPromptResponse element: value="N" for option N
        std::optional<std::size_t> number;  // the option chosen; none: dismissed
        std::string by;                     // "--answer", "terminal" or "standard input"; "" when dismissed
    };
    // The answer to a diagPrompt element.
    Answered Answer(const pugi::xml_node& prompt);
    // How many prompts were dismissed so far.
    unsigned Dismissed() const { return dismissed.load(); }

    // The position of the option an answer names: its number, its hot key or its caption, in
    // either case.
    static std::optional<std::size_t> Match(const std::string& answer, const pugi::xml_node& prompt);

private:
    std::string Show(const pugi::xml_node& prompt) const;
    std::optional<std::size_t> TakeScripted(const pugi::xml_node& prompt);
    std::optional<std::size_t> AskPerson(const pugi::xml_node& prompt);
    static std::string Response(std::size_t value);

    std::mutex mutex;
    const bool scriptedGiven;
    std::deque<std::string> scripted;
    TerminalInput& input;
    const bool echo;
    ConsoleOutput& shown;
    std::function<void()> onDismissed;
    std::atomic<unsigned> dismissed{0};
};

}  // namespace host
