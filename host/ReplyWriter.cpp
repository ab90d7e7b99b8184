#include "host/ReplyWriter.h"

#include "host/CommandBuilder.h"
#include "host/HostText.h"

namespace host {

namespace {

using Target = CommandBuilder::Target;

std::string SummaryLine(const Target& target, const Reply& reply, Verdict verdict) {
    if (!reply.State().empty() && !target.test.empty()) {
        return target.device + " " + target.test + " " + ReplyWriter::Outcome(reply, verdict);
    }
    if (verdict == Verdict::success) return "";
    const std::string subject = target.test.empty() ? target.tag : target.device + " " + target.test;
    const std::string why = !reply.ErrorKey().empty() ? reply.ErrorKey() : reply.Fault();
    return subject + " " + NameOf(verdict) + (why.empty() ? "" : ": " + why);
}

}  // namespace

ReplyWriter::ReplyWriter(HostOptions::Format format, ConsoleOutput& out, ConsoleOutput& err, bool quietEvents)
    : format(format), out(out), err(err), quietEvents(quietEvents), events(err, quietEvents) {}

std::string ReplyWriter::Outcome(const Reply& reply, Verdict verdict) {
    const std::string state = reply.State();
    const bool unanswered = verdict == Verdict::unfinished && state != "canceled" && state != "blocked";
    return unanswered ? "not-answered" : state;
}

void ReplyWriter::Write(const std::string& command, const Reply& reply, Verdict verdict) {
    const Target target = CommandBuilder::TargetOf(command);
    tally.Count(std::string(reply.Root().name()) == "testResult", verdict);
    switch (format) {
        case HostOptions::Format::xml:
            err.Write(Fill(Tr("== reply to %s =="), command) + "\n" +
                      (reply.Text().empty() ? Tr("(empty reply)") + "\n" : ""));
            out.Write(reply.Pretty());
            if (!reply.Fault().empty()) err.Write("(" + reply.Fault() + ")\n");
            break;
        case HostOptions::Format::json:
            out.Write(JsonRecords::Line(JsonRecords::ReplyRecord(command, reply, verdict, Outcome(reply, verdict))));
            break;
        case HostOptions::Format::summary:
            if (const std::string line = SummaryLine(target, reply, verdict); !line.empty()) out.Write(line + "\n");
            break;
    }
}

void ReplyWriter::Event(const std::string& eventXml) {
    if (format != HostOptions::Format::json) return events.Print(eventXml);
    if (!quietEvents) out.Write(JsonRecords::Line(JsonRecords::EventRecord(eventXml)));
}

void ReplyWriter::Prompt(const pugi::xml_node& prompt, const PromptAnswerer::Answered& answered) {
    if (format == HostOptions::Format::json) out.Write(JsonRecords::Line(JsonRecords::PromptRecord(prompt, answered)));
}

void ReplyWriter::Summary(Verdict verdict, int exitStatus) {
    if (format == HostOptions::Format::json)
        out.Write(JsonRecords::Line(JsonRecords::SummaryRecord(tally, verdict, exitStatus)));
}

}  // namespace host
