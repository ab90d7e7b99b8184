#pragma once
// One run of the host against a loaded component: initialise, register the event callback,
// send the commands, print every reply, uninitialise. The component's callback has no user data,
// so it reaches the session that exists (one at a time)
// through a global.
#include <atomic>
#include <istream>
#include <ostream>
#include <string>

#include "host/CommandBuilder.h"
#include "host/ComponentLibrary.h"
#include "host/ConsoleOutput.h"
#include "host/EventPrinter.h"
#include "host/HostOptions.h"
#include "host/PromptAnswerer.h"

namespace host {

class HostSession {
public:
    // echoTerminal: the terminal stream is not a terminal, so the answers read are shown.
    HostSession(const HostOptions& options, std::istream& terminal, bool echoTerminal, std::ostream& out,
                std::ostream& err);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // The exit status: 0 when every reply was a success, 1 otherwise.
    int Run(ComponentLibrary& library);
    // The function registered with the component. Never throws.
    static char* Callback(const char* eventXml);

private:
    char* Receive(const char* eventXml);
    // Prints the reply under a heading; true when it reports a failure.
    bool Report(const std::string& heading, const char* reply);
    bool Execute(ComponentLibrary& library, const std::string& command);

    static std::atomic<HostSession*> running;

    const HostOptions& options;
    ConsoleOutput out;
    ConsoleOutput err;
    EventPrinter events;
    PromptAnswerer prompts;
};

}  // namespace host
