#pragma once
// The records of the json format, one JSON object a line. Each begins with its type (reply,
// result, event, prompt, summary) and its time (ISO 8601, UTC, to the millisecond), then says
// what it is about, parsed from the component's XML, and carries that XML as it came (reply,
// event, prompt). Any bytes can be carried: a sequence that is not UTF-8 becomes U+FFFD.
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <string>

#include "host/HostOptions.h"
#include "host/PromptAnswerer.h"
#include "host/Reply.h"
#include "host/Verdict.h"

namespace host {

class JsonRecords {
public:
    using Json = nlohmann::ordered_json;

    // What the summary counts.
    struct Tally {
        unsigned replies = 0;
        unsigned tests = 0;
        unsigned passed = 0;
        unsigned failed = 0;
        unsigned unfinished = 0;
        unsigned errors = 0;  // replies to other commands that are failures
        void Count(bool result, Verdict verdict);
    };

    // The reply to command: a result when it is a test's, with its state, verdict, outcome,
    // progress and error; for an identification or a catalog, its devices.
    // A result and the summary name the station (null members where unknown).
    static Json ReplyRecord(const std::string& command, const Reply& reply, Verdict verdict,
                            const std::string& outcome, const HostOptions::Station& station);
    static Json EventRecord(const std::string& eventXml);
    static Json PromptRecord(const pugi::xml_node& prompt, const PromptAnswerer::Answered& answer);
    static Json SummaryRecord(const Tally& tally, Verdict verdict, int exitStatus,
                              const HostOptions::Station& station);
    // The record on one line, with its line break.
    static std::string Line(const Json& record);
};

}  // namespace host
