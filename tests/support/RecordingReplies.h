#pragma once
// Whether the run records what the library gives anew instead of comparing it with what was
// recorded: KESTRIN_RECORD_REPLIES=1 (scripts/record-replies). A recording test skips, so that
// a recording is never taken for a pass.

#include <cstdlib>
#include <string>

inline bool RecordingReplies() {
    const char* setting = std::getenv("KESTRIN_RECORD_REPLIES");
    return setting != nullptr && std::string(setting) == "1";
}
