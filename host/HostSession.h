#pragma once
// One run of the host against a loaded component: check the state file, initialise, register
// the event callback, send the commands, print every reply, uninitialise and save. The
// component's callback has no user data, so it reaches the session that exists (one at a time)
// through a global.
#include <atomic>
#include <functional>
#include <ostream>
#include <string>

#include "host/CommandBuilder.h"
#include "host/ComponentLibrary.h"
#include "host/ConsoleOutput.h"
#include "host/HostOptions.h"
#include "host/PromptAnswerer.h"
#include "host/ReplyWriter.h"
#include "host/RunCanceller.h"
#include "host/StateFileGuard.h"
#include "host/TerminalInput.h"
#include "host/TestConditions.h"
#include "host/Verdict.h"

namespace host {

class HostSession {
public:
    struct Channels {
        std::ostream& out;      // the replies
        std::ostream& err;      // events, headings, notes
        std::ostream& prompts;  // where the person sees the prompts
        int input;              // where the person's answers come from
        bool echo;              // input is no terminal: show the answers read
        int interruptFd;        // readable once the run is interrupted; -1: never
        std::function<void()> stop = {};  // makes interruptFd readable; may be empty
    };

    HostSession(const HostOptions& options, const Channels& channels);
    ~HostSession();
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // The exit status (Verdict; usageExitStatus for a state file that cannot be used). A reply
    // that could not be written is a failure.
    int Run(ComponentLibrary& library);
    // The run was interrupted: the open prompt is dismissed (its wait ends by the interrupt
    // descriptor), the running test is cancelled and no further command is sent. Once every
    // command is answered, only the saving of the state is left, and it goes on.
    void Interrupt();
    // Whether a reply, or an event for standard output, could not be written.
    bool OutputLost() const { return out.Failed(); }
    // What the host says when standard output cannot be written, error its errno.
    static std::string LostOutputText(int error);
    // The function registered with the component. Never throws.
    static char* Callback(const char* eventXml);

private:
    char* Receive(const char* eventXml);
    // The output is gone: said once, and the run ends as on an interrupt.
    void EndForLostOutput(int error);
    Verdict Execute(ComponentLibrary& library, const CommandBuilder& builder, const HostOptions::Request& request);
    Reply Send(ComponentLibrary& library, const std::string& command);
    // On the canceller's thread, only while a run of Run goes on.
    void SendCancel(const std::string& device, const std::string& test);
    Verdict Uninitialize(ComponentLibrary& library, const CommandBuilder& builder, StateFileGuard& state);

    static std::atomic<HostSession*> running;

    const HostOptions& options;
    const std::function<void()> stop;
    std::atomic<bool> answered{false};  // every command answered: only the save is left
    ConsoleOutput out;
    ConsoleOutput err;
    ConsoleOutput shown;
    TerminalInput input;
    ReplyWriter writer;
    // Set by Run before any run begins; the canceller reads them after a Begin.
    ComponentLibrary* loaded = nullptr;
    const CommandBuilder* commands = nullptr;
    RunCanceller canceller;
    PromptAnswerer prompts;
    TestConditions conditions;
    bool identified = false;
};

}  // namespace host
