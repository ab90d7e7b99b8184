#pragma once
// Where and how the replies and events go. The replies, and only they, go to standard output,
// in the format chosen: xml (each reply as an indented XML document), json (one record a line
// for each reply, event and prompt, and a summary: JsonRecords), summary (one line per test, for
// people), junit or tap (the run as a report at its end: RunReport). Headings, notes and, except
// in json, events go to standard error. The station, where known, is in every format. The JSON
// records are kept for --results whatever the format.
#include <mutex>
#include <string>

#include "host/ConsoleOutput.h"
#include "host/EventPrinter.h"
#include "host/HostOptions.h"
#include "host/JsonRecords.h"
#include "host/PromptAnswerer.h"
#include "host/Reply.h"
#include "host/RunReport.h"
#include "host/Verdict.h"

namespace host {

class ReplyWriter {
public:
    ReplyWriter(const HostOptions& options, ConsoleOutput& out, ConsoleOutput& err);

    // Before the first reply: the station, in xml and summary.
    void Begin();
    // The reply to command (its XML as sent) and what the host makes of it; unanswered: a prompt
    // of the command's was dismissed.
    void Write(const std::string& command, const Reply& reply, Verdict verdict, bool unanswered);
    void Event(const std::string& eventXml);
    // A prompt and how it was answered (prompts are shown where the person is; in json they
    // are recorded too).
    void Prompt(const pugi::xml_node& prompt, const PromptAnswerer::Answered& answered);
    // At the end: the counts so far with the run's verdict and exit status (json), or the report
    // (junit, tap).
    void Summary(Verdict verdict, int exitStatus, const std::string& componentVersion);
    // The run's JSON records so far, one a line.
    std::string Records() const;

    // What became of a test run: its state, but "not-answered" for a test whose prompt nobody
    // answered (it ends canceled or failed, as the dismissal or the cancel that follows it
    // reaches it first; either way it is unanswered).
    static std::string Outcome(const Reply& reply, bool unanswered);

private:
    // Whether JSON records are made: for json, and for --results.
    bool Recording() const;
    // To standard output in json; kept for --results.
    void Record(const JsonRecords::Json& record);

    const HostOptions::Format format;
    const HostOptions::Station station;
    const bool quietEvents;
    const bool keepRecords;
    ConsoleOutput& out;
    ConsoleOutput& err;
    EventPrinter events;
    mutable std::mutex mutex;  // events arrive on the component's threads
    JsonRecords::Tally tally;
    RunReport report;
    std::string records;
};

}  // namespace host
