#include "keyboard/tests/RealIdentity.h"

#include <unistd.h>

#include "common/DebugOutput.h"
#include "common/QuilError.h"
#include "common/Translator.h"

namespace {

struct Identity {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
};

bool Read(Identity& now) {
    IdentityCalls& calls = RealIdentity::Calls();
    return calls.getresuid(&now.ruid, &now.euid, &now.suid) == 0 &&
           calls.getresgid(&now.rgid, &now.egid, &now.sgid) == 0;
}

constexpr const char* cannotSwitch =
    TranslatableText("The window cannot be shown: the process cannot take its real user identity");
constexpr const char* cannotReturn = TranslatableText("The process cannot return to its own identity after the window");

}  // namespace

IdentityCalls& RealIdentity::Calls() {
    static IdentityCalls calls{::getresuid, ::getresgid, ::setresuid, ::setresgid};
    return calls;
}

RealIdentity::RealIdentity() {
    Identity before;
    if (!Read(before)) throw QuilError(cannotSwitch, "", "");
    uid = before.euid;
    gid = before.egid;
    switched = true;
    // The group first, while the user identity still has the right to change it; the
    // identities held now become the saved ones, which is what lets the process come back.
    IdentityCalls& calls = Calls();
    Identity after;
    const bool dropped = calls.setresgid(static_cast<gid_t>(-1), before.rgid, gid) == 0 &&
                         calls.setresuid(static_cast<uid_t>(-1), before.ruid, uid) == 0 && Read(after) &&
                         after.euid == before.ruid && after.egid == before.rgid && after.suid == uid &&
                         after.sgid == gid;
    if (!dropped) {
        Return();
        throw QuilError(cannotSwitch, "", "");
    }
}

RealIdentity::~RealIdentity() {
    if (!switched) return;
    try {
        Return();
    } catch (const QuilError&) {
        dbgprintf("%s\n", cannotReturn);
    }
}

void RealIdentity::Return() {
    switched = false;
    // The user identity first: it is what gives back the right to change the group.
    IdentityCalls& calls = Calls();
    calls.setresuid(static_cast<uid_t>(-1), uid, static_cast<uid_t>(-1));
    calls.setresgid(static_cast<gid_t>(-1), gid, static_cast<gid_t>(-1));
    if (!Returned()) throw QuilError(cannotReturn, "", "");
}

bool RealIdentity::Returned() const {
    Identity now;
    return Read(now) && now.euid == uid && now.egid == gid;
}
