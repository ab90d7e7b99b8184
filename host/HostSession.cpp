/*
 * Carries a run from the checks of its files to the exit status. Run refuses unusable state and
 * results files before it initialises the component, sends the requests one by one through
 * Execute, and keeps the worst verdict seen. Meanwhile the component's events enter through
 * Callback and Receive, where prompts get an answer and the rest goes to the writer. An interrupt
 * or a lost output stops the canceller, after which Run sends no more requests but still
 * uninitialises and saves.
 */
#include "host/HostSession.h"

#include <unistd.h>

#include <cstring>
#include <exception>
#include <pugixml.hpp>

#include "host/HostText.h"
#include "host/Reply.h"
#include "host/ResultsFile.h"

namespace host {

namespace {

// The component releases a callback's reply with delete[].
char* CopyForComponent(const std::string& reply) {
    char* copy = new char[reply.size() + 1];
    // The extra byte is the terminating zero, which the component needs to find the end.
    std::memcpy(copy, reply.c_str(), reply.size() + 1);
    return copy;
}

}  // namespace

std::atomic<HostSession*> HostSession::running{nullptr};

// Keeps a reference to options, which must outlive the session. The lambdas use other members
// through this, some of them initialised later; they run only when a write fails or a cancel is
// needed.
HostSession::HostSession(const HostOptions& options, const Channels& channels)
    : options(options), stop(channels.stop), out(channels.out, [this](int error) { EndForLostOutput(error); }),
      err(channels.err), shown(channels.prompts),
      input(channels.input, channels.interruptFd), writer(options, out, err),
      canceller([this](const std::string& device, const std::string& test) { SendCancel(device, test); }),
      prompts(options.answers, input, channels.echo, shown, [this] { canceller.Cancel(); }) {
    // Last, so that a callback finds only a fully built session.
    running.store(this);
}

HostSession::~HostSession() { running.store(nullptr); }

int HostSession::Run(ComponentLibrary& library) {
    const CommandBuilder builder(library.FileName());
    // SendCancel reads both pointers from the canceller's thread. The builder is local to Run, so
    // they serve only while Run goes on.
    loaded = &library;
    commands = &builder;
    StateFileGuard state(options.stateFile);
    if (!options.stateFile.empty()) {
        if (const std::optional<std::string> refusal = state.Refusal()) {
            err.Write(Fill(Tr("kestrin-host: cannot use %s as the state file"), options.stateFile) + ": " + *refusal +
                      "\n");
            return usageExitStatus;
        }
    }
    const ResultsFile results(options.resultsFile);
    if (!options.resultsFile.empty()) {
        if (const std::optional<std::string> refusal = results.Refusal()) {
            err.Write(Fill(Tr("kestrin-host: cannot use %s as the results file"), options.resultsFile) + ": " +
                      *refusal + "\n");
            return usageExitStatus;
        }
    }
    library.InitializeTCTranslator(options.language.c_str());
    state.BeforeRun();
    library.Initialize(builder.Init(options.stateFile, options.debug).c_str());
    if (library.IsInitialized() == 0) {
        err.Write("kestrin-host: " + library.FileName() + " did not initialise\n");
        return ExitStatus(Verdict::failure);
    }
    const Reply callback(library.SetCallback(&HostSession::Callback));
    library.FreeLastSetCallbackResult();
    Verdict verdict = callback.Judge("SetCallback");
    // A refused callback does not end the run: the commands are still sent, and the verdict counts
    // in the exit status.
    if (verdict != Verdict::success) err.Write("kestrin-host: SetCallback: " + callback.Text() + "\n");
    writer.Begin();
    for (const HostOptions::Request& request : options.requests) {
        // Commands left unsent leave their tests unknown; a verdict given before stands.
        if (input.Interrupted()) {
            verdict = Worse(verdict, Verdict::unfinished);
            break;
        }
        verdict = Worse(verdict, Execute(library, builder, request));
    }
    // Set before the save, so that an interrupt from here on prints a note and leaves the save
    // alone.
    answered.store(true);
    verdict = Worse(verdict, Uninitialize(library, builder, state));
    // Asked after Uninitialize, so that events printed during it count as well.
    if (out.Failed()) verdict = Worse(verdict, Verdict::failure);
    writer.Summary(verdict, ExitStatus(verdict), library.DiagnosticsVersion());
    if (!options.resultsFile.empty()) {
        if (const std::optional<std::string> refusal = results.Append(writer.Records())) {
            err.Write(Fill(Tr("kestrin-host: the results were not appended to %s"), options.resultsFile) + ": " +
                      *refusal + "\n");
            verdict = Worse(verdict, Verdict::failure);
        }
    }
    return ExitStatus(verdict);
}

void HostSession::Interrupt() {
    if (answered.load()) {
        shown.Write("\n" + Tr("kestrin-host: interrupted; every command is answered, the state is being saved "
                              "(interrupt again to quit at once)") + "\n");
        return;
    }
    shown.Write("\n" + Tr("kestrin-host: interrupted; cancelling the run (interrupt again to quit at once)") + "\n");
    canceller.StopAll();
}

std::string HostSession::LostOutputText(int error) {
    return Fill(Tr("kestrin-host: the replies cannot be written to standard output: %s"), std::strerror(error));
}

// Runs on whichever thread made the failing write. It reports on err because out writes nothing
// more.
void HostSession::EndForLostOutput(int error) {
    err.Write(LostOutputText(error) + "\n");
    canceller.StopAll();
    // Wakes a prompt that waits for input and makes Interrupted true for the loop in Run.
    if (stop) stop();
}

char* HostSession::Callback(const char* eventXml) {
    HostSession* session = running.load();
    // Null tells the component that there is no reply, also when no session exists.
    return session != nullptr && eventXml != nullptr ? session->Receive(eventXml) : nullptr;
}

char* HostSession::Receive(const char* eventXml) {
    // No exception may pass into the component that called, so each one ends here as a note and a
    // null reply.
    try {
        pugi::xml_document event;
        if (event.load_string(eventXml) && std::strcmp(event.document_element().name(), "diagPrompt") == 0) {
            const PromptAnswerer::Answered answered = prompts.Answer(event.document_element());
            writer.Prompt(event.document_element(), answered);
            return CopyForComponent(answered.response);
        }
        // Text that does not parse as XML comes here too and is handed on as it arrived.
        writer.Event(eventXml);
    } catch (const std::exception& e) {
        err.Write(std::string("kestrin-host: event not handled: ") + e.what() + "\n");
    } catch (...) {
        err.Write("kestrin-host: event not handled\n");
    }
    return nullptr;
}

Verdict HostSession::Execute(ComponentLibrary& library, const CommandBuilder& builder,
                             const HostOptions::Request& request) {
    using Kind = HostOptions::Request::Kind;
    const std::string command = builder.Command(request, options.retries);
    // Taken from the command's text and not from the request, so a raw command that runs a test
    // can be cancelled too.
    const CommandBuilder::Target target = CommandBuilder::TargetOf(command);
    if (request.kind == Kind::RunTest) {
        for (const std::string& warning : conditions.WarningsBefore(request.test)) err.Write(warning + "\n");
    }
    // Compared with the count after the reply: if it goes from 2 to 3, a prompt of this command
    // was dismissed, and the verdict becomes unfinished whatever the reply says.
    const unsigned dismissedBefore = prompts.Dismissed();
    // Begin refuses once the run is being stopped; the command is then not sent and has no reply
    // to write.
    if (target.RunsTest() && !canceller.Begin(target.device, target.test)) return Verdict::unfinished;
    const Reply reply = Send(library, command);
    if (target.RunsTest()) canceller.End();
    if (request.kind == Kind::Identify) identified = true;
    // A device the component does not know yet: a first run, or a state file from before the
    // keyboard was attached. Nothing ran, so the test is run again once the devices are known.
    if (request.kind == Kind::RunTest && !identified && reply.ErrorKey() == "Device not found") {
        err.Write(Fill(Tr("kestrin-host: %s is not known yet; identifying the devices first"), target.device) + "\n");
        // This cannot go round for ever: sending Identify sets identified whatever its reply, so
        // the second try of the test skips this branch. The first reply is not written.
        const Verdict identification = Execute(library, builder, {Kind::Identify, "", "", ""});
        return Worse(identification, Execute(library, builder, request));
    }
    Verdict verdict = reply.Judge(target.tag);
    // Not passed, nor failed: the person never said.
    const bool unanswered = prompts.Dismissed() != dismissedBefore;
    if (unanswered) verdict = Verdict::unfinished;
    writer.Write(command, reply, verdict, unanswered);
    return verdict;
}

void HostSession::SendCancel(const std::string& device, const std::string& test) {
    err.Write(Fill(Tr("kestrin-host: cancelling %s"), device + "/" + test) + "\n");
    const std::string cancel = commands->Cancel(device, test);
    // The test's own call may still be going on in the thread of Run. The reply to the cancel is
    // not looked at, only released.
    loaded->ExecuteXMLCommand(cancel.c_str());
    loaded->FreeLastExecuteXMLCommandResult();
}

Reply HostSession::Send(ComponentLibrary& library, const std::string& command) {
    // The reply is taken up before the release, which ends the component's hold on the text
    // returned.
    Reply reply(library.ExecuteXMLCommand(command.c_str()));
    library.FreeLastExecuteXMLCommandResult();
    return reply;
}

Verdict HostSession::Uninitialize(ComponentLibrary& library, const CommandBuilder& builder, StateFileGuard& state) {
    const std::optional<std::string> uninit = builder.Uninit(options.stateFile);
    state.BeforeSave();
    // Without a command the component gets null, and the result is success without asking the
    // guard whether anything was saved.
    library.Uninitialize(uninit ? uninit->c_str() : nullptr);
    if (uninit && state.KeptAside()) {
        err.Write(Fill(Tr("kestrin-host: the state file %s cannot be read; a new state is saved in its place"),
                       options.stateFile) +
                  "; " + Fill(Tr("the old one is kept as %s"), state.AsidePath()) + "\n");
    }
    if (!uninit || state.Saved()) return Verdict::success;
    err.Write(Fill(Tr("kestrin-host: the state was not saved to %s"), options.stateFile) + "\n");
    return Verdict::failure;
}

}  // namespace host
