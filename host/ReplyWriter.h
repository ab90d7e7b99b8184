#pragma once
// Where and how the replies and events go. The replies, and only they, go to standard output,
// in the format chosen: xml (each reply as an indented XML document), json (one object per line
// for each reply and each event) or summary (one line per test, for people). Headings, notes
// and, except in json, events go to standard error.
#include <string>

#include "host/ConsoleOutput.h"
#include "host/EventPrinter.h"
#include "host/HostOptions.h"
#include "host/Reply.h"
#include "host/Verdict.h"

namespace host {

class ReplyWriter {
public:
    ReplyWriter(HostOptions::Format format, ConsoleOutput& out, ConsoleOutput& err, bool quietEvents);

    // The reply to command (its XML as sent) and what the host makes of it.
    void Write(const std::string& command, const Reply& reply, Verdict verdict);
    void Event(const std::string& eventXml);

private:
    const HostOptions::Format format;
    ConsoleOutput& out;
    ConsoleOutput& err;
    const bool quietEvents;
    EventPrinter events;
};

}  // namespace host
