#include "host/ReplyWriter.h"

#include "host/CommandBuilder.h"
#include "host/HostText.h"
#include "host/JsonText.h"

namespace host {

namespace {

using Target = CommandBuilder::Target;

std::string SummaryLine(const Target& target, const Reply& reply, Verdict verdict) {
    if (!reply.State().empty() && !target.test.empty()) {
        // A test whose prompt nobody answered ends canceled or failed; either way it is unanswered.
        const bool unanswered = verdict == Verdict::unfinished && reply.State() != "canceled" &&
                                reply.State() != "blocked";
        return target.device + " " + target.test + " " + (unanswered ? "not-answered" : reply.State());
    }
    if (verdict == Verdict::success) return "";
    const std::string subject = target.test.empty() ? target.tag : target.device + " " + target.test;
    const std::string why = !reply.ErrorKey().empty() ? reply.ErrorKey() : reply.Fault();
    return subject + " " + NameOf(verdict) + (why.empty() ? "" : ": " + why);
}

}  // namespace

ReplyWriter::ReplyWriter(HostOptions::Format format, ConsoleOutput& out, ConsoleOutput& err, bool quietEvents)
    : format(format), out(out), err(err), quietEvents(quietEvents), events(err, quietEvents) {}

void ReplyWriter::Write(const std::string& command, const Reply& reply, Verdict verdict) {
    const Target target = CommandBuilder::TargetOf(command);
    switch (format) {
        case HostOptions::Format::xml:
            err.Write(Fill(Tr("== reply to %s =="), command) + "\n" +
                      (reply.Text().empty() ? Tr("(empty reply)") + "\n" : ""));
            out.Write(reply.Pretty());
            if (!reply.Fault().empty()) err.Write("(" + reply.Fault() + ")\n");
            break;
        case HostOptions::Format::json:
            out.Write(JsonText::Object({{"request", command},
                                        {"command", target.tag},
                                        {"device", target.device},
                                        {"test", target.test},
                                        {"reply", reply.Text()},
                                        {"state", reply.State()},
                                        {"verdict", NameOf(verdict)}}) +
                      "\n");
            break;
        case HostOptions::Format::summary:
            if (const std::string line = SummaryLine(target, reply, verdict); !line.empty()) out.Write(line + "\n");
            break;
    }
}

void ReplyWriter::Event(const std::string& eventXml) {
    if (format != HostOptions::Format::json) return events.Print(eventXml);
    if (!quietEvents) out.Write(JsonText::Object({{"event", eventXml}}) + "\n");
}

}  // namespace host
