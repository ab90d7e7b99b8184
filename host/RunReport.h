#pragma once
// A run of the host as the reports test stations read, written once the run is over: a JUnit
// XML test suite (one testcase per test run, named DEVICE.TEST; failure, error or skipped with
// the reason; the events in system-out; the versions, the keyboard and the station as
// properties) or TAP 14 (one test point per test run, with a YAML block of its state, outcome,
// error and time). A test that was canceled, blocked or not answered is never passed: skipped,
// with the reason, in JUnit; not ok in TAP, whose consumers count a skip as a pass.
// Texts are made valid XML and YAML: a byte that is not UTF-8, or a character XML forbids,
// becomes U+FFFD.
#include <string>
#include <vector>

#include "host/HostOptions.h"
#include "host/Reply.h"
#include "host/Verdict.h"

namespace host {

class RunReport {
public:
    // What the report says of the run as a whole.
    struct Run {
        HostOptions::Station station;
        std::string componentVersion;  // the component's diagnostics version; the host's is its own
    };

    // An event, as one line, for the next testcase's system-out.
    void Event(const std::string& line);
    // The reply to command: a testcase for a test run, and for any other command that failed.
    void Reply(const std::string& command, const host::Reply& reply, Verdict verdict, const std::string& outcome);

    std::string JUnit(const Run& run) const;
    std::string Tap(const Run& run) const;
    // The report of a run that a usage error stopped before it began.
    static std::string UsageError(HostOptions::Format format, const std::string& reason);

private:
    struct Case {
        std::string name;     // DEVICE.TEST, or the command's tag
        std::string kind;     // "", "failure", "error" or "skipped"
        std::string outcome;  // what the test came to (passed, failed, not-answered, ...)
        std::string state;
        std::string message;  // the error's message, or why it was skipped
        std::string key;
        std::string subject;
        double seconds = 0;
        std::vector<std::string> events;
    };

    std::vector<Case> cases;
    std::vector<std::string> pending;  // events since the last reply
    std::string keyboardDescription;
    std::string keyboardType;
};

}  // namespace host
