#pragma once
// Where and how the replies and events go. The replies, and only they, go to standard output,
// in the format chosen: xml (each reply as an indented XML document), json (one record a line
// for each reply, event and prompt, and a summary: JsonRecords) or summary (one line per test,
// for people). Headings, notes and, except in json, events go to standard error.
#include <string>

#include "host/ConsoleOutput.h"
#include "host/EventPrinter.h"
#include "host/HostOptions.h"
#include "host/JsonRecords.h"
#include "host/PromptAnswerer.h"
#include "host/Reply.h"
#include "host/Verdict.h"

namespace host {

class ReplyWriter {
public:
    ReplyWriter(HostOptions::Format format, ConsoleOutput& out, ConsoleOutput& err, bool quietEvents);

    // The reply to command (its XML as sent) and what the host makes of it.
    void Write(const std::string& command, const Reply& reply, Verdict verdict);
    void Event(const std::string& eventXml);
    // A prompt and how it was answered (prompts are shown where the person is; in json they
    // are recorded too).
    void Prompt(const pugi::xml_node& prompt, const PromptAnswerer::Answered& answered);
    // At the end: the counts of the replies so far, the run's verdict and exit status.
    void Summary(Verdict verdict, int exitStatus);

    // What became of a test run: its state, but "not-answered" for a test whose prompt nobody
    // answered (it ends canceled or failed; either way it is unanswered).
    static std::string Outcome(const Reply& reply, Verdict verdict);

private:
    const HostOptions::Format format;
    ConsoleOutput& out;
    ConsoleOutput& err;
    const bool quietEvents;
    EventPrinter events;
    JsonRecords::Tally tally;
};

}  // namespace host
