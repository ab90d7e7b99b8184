/*
 * Ranks verdicts for combining and maps them to exit statuses and names.
 */
#include "host/Verdict.h"

namespace host {

namespace {

int Weight(Verdict verdict) {
    switch (verdict) {
        case Verdict::success: return 0;
        case Verdict::unfinished: return 1;
        case Verdict::failure: return 2;
    }
    return 2;
}

}  // namespace

// Compares weights because exit statuses order differently: unfinished (weight 1, status 3) with
// failure (weight 2, status 1) gives failure.
Verdict Worse(Verdict a, Verdict b) { return Weight(a) >= Weight(b) ? a : b; }

int ExitStatus(Verdict verdict) {
    switch (verdict) {
        case Verdict::success: return 0;
        case Verdict::failure: return 1;
        case Verdict::unfinished: return 3;
    }
    return 1;
}

const char* NameOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::success: return "success";
        case Verdict::failure: return "failure";
        case Verdict::unfinished: return "unfinished";
    }
    return "failure";
}

}  // namespace host
