/*
 * Sends the replies, events and prompts of a run to the console in the chosen format, and keeps
 * their JSON records when a results file is asked for. In xml, summary and json the text goes out
 * as each reply comes; in junit and tap Write and Event only feed the report, which Summary
 * renders, so Summary comes after the last reply. The mutex guards the tally, the report and the
 * kept records. It is released before Record is called, because Record locks it again, and it is
 * not held while the console is written.
 */
#include "host/ReplyWriter.h"

#include <pugixml.hpp>
#include <sstream>

#include "host/CommandBuilder.h"
#include "host/HostText.h"

namespace host {

namespace {

using Format = HostOptions::Format;
using Target = CommandBuilder::Target;

// A test reply with a state gives its outcome, whatever the verdict; any other success gives an
// empty string, for which Write prints no line. What remains is a line with the verdict and, if
// known, the reason.
std::string SummaryLine(const Target& target, const Reply& reply, Verdict verdict, const std::string& outcome) {
    if (!reply.State().empty() && !target.test.empty()) return target.device + " " + target.test + " " + outcome;
    if (verdict == Verdict::success) return "";
    const std::string subject = target.test.empty() ? target.tag : target.device + " " + target.test;
    // A reply that is not XML has no error key, so the parse fault stands in. Both are empty for
    // an empty reply, and the line then ends after the verdict.
    const std::string why = !reply.ErrorKey().empty() ? reply.ErrorKey() : reply.Fault();
    return subject + " " + NameOf(verdict) + (why.empty() ? "" : ": " + why);
}

// <station name="..." operator="..." serial="..."/>, the parts that are known.
std::string StationDocument(const HostOptions::Station& station) {
    pugi::xml_document document;
    pugi::xml_node element = document.append_child("station");
    if (!station.name.empty()) element.append_attribute("name") = station.name.c_str();
    if (!station.operatorName.empty()) element.append_attribute("operator") = station.operatorName.c_str();
    if (!station.serial.empty()) element.append_attribute("serial") = station.serial.c_str();
    std::ostringstream text;
    // Without format_no_declaration pugixml would put an XML declaration before the element.
    document.save(text, "  ", pugi::format_indent | pugi::format_no_declaration);
    return text.str();
}

std::string StationLine(const HostOptions::Station& station) {
    std::string line = "station";
    if (!station.name.empty()) line += " " + station.name;
    if (!station.operatorName.empty()) line += " operator " + station.operatorName;
    if (!station.serial.empty()) line += " serial " + station.serial;
    return line + "\n";
}

}  // namespace

// The format and station are copied from options, but out and err are held by reference and must
// outlive the writer.
ReplyWriter::ReplyWriter(const HostOptions& options, ConsoleOutput& out, ConsoleOutput& err)
    : format(options.format), station(options.station), quietEvents(options.quietEvents),
      keepRecords(!options.resultsFile.empty()), out(out), err(err), events(err, options.quietEvents) {}

std::string ReplyWriter::Outcome(const Reply& reply, bool unanswered) {
    return unanswered ? "not-answered" : reply.State();
}

void ReplyWriter::Begin() {
    if (station.Empty()) return;
    // The other formats carry the station elsewhere: json in its records, junit and tap in the
    // final report.
    if (format == Format::xml) out.Write(StationDocument(station));
    if (format == Format::summary) out.Write(StationLine(station));
}

void ReplyWriter::Write(const std::string& command, const Reply& reply, Verdict verdict, bool unanswered) {
    const Target target = CommandBuilder::TargetOf(command);
    const std::string outcome = Outcome(reply, unanswered);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A reply that is no XML has an empty root whose name is "", so it is counted as no
        // testResult.
        tally.Count(std::string(reply.Root().name()) == "testResult", verdict);
        if (format == Format::junit || format == Format::tap) report.Reply(command, reply, verdict, outcome);
    }
    // Must stay outside the block above: Record may take the same non-recursive mutex.
    if (Recording()) Record(JsonRecords::ReplyRecord(command, reply, verdict, outcome, station));
    switch (format) {
        case Format::xml:
            // The heading goes to err, so out holds nothing but the XML.
            err.Write(Fill(Tr("== reply to %s =="), command) + "\n" +
                      (reply.Text().empty() ? Tr("(empty reply)") + "\n" : ""));
            out.Write(reply.Pretty());
            if (!reply.Fault().empty()) err.Write("(" + reply.Fault() + ")\n");
            break;
        case Format::summary:
            if (const std::string line = SummaryLine(target, reply, verdict, outcome); !line.empty())
                out.Write(line + "\n");
            break;
        // Nothing to print here: Record has already written the json line, and the report waits
        // for Summary.
        case Format::json:
        case Format::junit:
        case Format::tap:
            break;
    }
}

void ReplyWriter::Event(const std::string& eventXml) {
    // The report gets the event even when quietEvents is set; the JSON record below does not.
    if (format == Format::junit || format == Format::tap) {
        std::lock_guard<std::mutex> lock(mutex);
        report.Event(EventPrinter::Describe(eventXml));
    }
    if (format != Format::json) events.Print(eventXml);
    if (!quietEvents && Recording()) Record(JsonRecords::EventRecord(eventXml));
}

void ReplyWriter::Prompt(const pugi::xml_node& prompt, const PromptAnswerer::Answered& answered) {
    if (Recording()) Record(JsonRecords::PromptRecord(prompt, answered));
}

void ReplyWriter::Summary(Verdict verdict, int exitStatus, const std::string& componentVersion) {
    // The tally and the report are read under one lock, so an event on another thread cannot
    // change the report while it is rendered.
    std::unique_lock<std::mutex> lock(mutex);
    const JsonRecords::Json summary = JsonRecords::SummaryRecord(tally, verdict, exitStatus, station);
    const RunReport::Run run{station, componentVersion};
    const std::string document =
        format == Format::junit ? report.JUnit(run) : format == Format::tap ? report.Tap(run) : "";
    // Released by hand because Record would otherwise deadlock on it.
    lock.unlock();
    if (Recording()) Record(summary);
    if (!document.empty()) out.Write(document);
}

// Returns a copy made under the lock, so the caller may use it while records still arrive.
std::string ReplyWriter::Records() const {
    std::lock_guard<std::mutex> lock(mutex);
    return records;
}

bool ReplyWriter::Recording() const { return format == Format::json || keepRecords; }

void ReplyWriter::Record(const JsonRecords::Json& record) {
    const std::string line = JsonRecords::Line(record);
    // In json with a results file the line goes to both places.
    if (keepRecords) {
        std::lock_guard<std::mutex> lock(mutex);
        records += line;
    }
    if (format == Format::json) out.Write(line);
}

}  // namespace host
