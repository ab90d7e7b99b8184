#include "host/HostSession.h"

#include <cstring>
#include <exception>
#include <pugixml.hpp>

#include "host/Reply.h"

namespace host {

namespace {

// The component releases a callback's reply with delete[].
char* CopyForComponent(const std::string& reply) {
    char* copy = new char[reply.size() + 1];
    std::memcpy(copy, reply.c_str(), reply.size() + 1);
    return copy;
}

}  // namespace

std::atomic<HostSession*> HostSession::running{nullptr};

HostSession::HostSession(const HostOptions& options, std::istream& terminal, bool echoTerminal, std::ostream& outStream,
                         std::ostream& errStream)
    : options(options), out(outStream), err(errStream), events(out, options.quietEvents),
      prompts(options.answers, terminal, echoTerminal, out) {
    running.store(this);
}

HostSession::~HostSession() { running.store(nullptr); }

int HostSession::Run(ComponentLibrary& library) {
    const CommandBuilder builder(library.FileName());
    library.InitializeTCTranslator(options.language.c_str());
    library.Initialize(builder.Init(options.stateFile, options.debug).c_str());
    if (library.IsInitialized() == 0) {
        err.Write("kestrin-host: " + library.FileName() + " did not initialise\n");
        return 1;
    }
    bool failed = Report("SetCallback", library.SetCallback(&HostSession::Callback));
    library.FreeLastSetCallbackResult();
    for (const HostOptions::Request& request : options.requests) {
        failed = Execute(library, builder.Command(request, options.retries)) || failed;
    }
    const std::optional<std::string> uninit = builder.Uninit(options.stateFile);
    library.Uninitialize(uninit ? uninit->c_str() : nullptr);
    return failed ? 1 : 0;
}

char* HostSession::Callback(const char* eventXml) {
    HostSession* session = running.load();
    return session != nullptr && eventXml != nullptr ? session->Receive(eventXml) : nullptr;
}

char* HostSession::Receive(const char* eventXml) {
    try {
        pugi::xml_document event;
        if (event.load_string(eventXml) && std::strcmp(event.document_element().name(), "diagPrompt") == 0) {
            return CopyForComponent(prompts.Answer(event.document_element()));
        }
        events.Print(eventXml);
    } catch (const std::exception& e) {
        err.Write(std::string("kestrin-host: event not handled: ") + e.what() + "\n");
    } catch (...) {
        err.Write("kestrin-host: event not handled\n");
    }
    return nullptr;
}

bool HostSession::Execute(ComponentLibrary& library, const std::string& command) {
    const bool failed = Report(command, library.ExecuteXMLCommand(command.c_str()));
    library.FreeLastExecuteXMLCommandResult();
    return failed;
}

bool HostSession::Report(const std::string& heading, const char* text) {
    const Reply reply(text);
    out.Write("== reply to " + heading + " ==\n" + reply.Pretty());
    return reply.Failed();
}

}  // namespace host
