#pragma once
// The component's events other than prompts (log entries, progress, anything else), one
// readable line each.
#include <string>

#include "host/ConsoleOutput.h"

namespace host {

class EventPrinter {
public:
    EventPrinter(ConsoleOutput& output, bool quiet) : output(output), quiet(quiet) {}

    void Print(const std::string& eventXml);
    // The line for one event, without its line break.
    static std::string Describe(const std::string& eventXml);

private:
    ConsoleOutput& output;
    const bool quiet;
};

}  // namespace host
