#pragma once
// A process identity acted out in memory, with the kernel's rules for setresuid and
// setresgid, installed as the identity calls while it lives. Tests set the starting
// identities and what the "kernel" refuses.

#include <cerrno>

#include "keyboard/tests/RealIdentity.h"

class SimulatedIdentity {
public:
    struct Ids {
        unsigned r, e, s;
    };

    SimulatedIdentity(Ids users, Ids groups) : saved(RealIdentity::Calls()) {
        current = this;
        uids = users;
        gids = groups;
        RealIdentity::Calls() = {GetUids, GetGids, SetUids, SetGids};
    }
    ~SimulatedIdentity() {
        RealIdentity::Calls() = saved;
        current = nullptr;
    }
    SimulatedIdentity(const SimulatedIdentity&) = delete;
    SimulatedIdentity& operator=(const SimulatedIdentity&) = delete;

    // Every later call of that kind fails with EPERM.
    bool refuseSetUid = false;
    bool refuseSetGid = false;
    // A switch that reports success but leaves the identities as they were.
    bool ignoreSetUid = false;

    inline static Ids uids{};
    inline static Ids gids{};

private:
    static bool Allowed(unsigned wanted, const Ids& now) {
        return wanted == static_cast<unsigned>(-1) || wanted == now.r || wanted == now.e || wanted == now.s;
    }
    static void Apply(Ids& ids, unsigned r, unsigned e, unsigned s) {
        if (r != static_cast<unsigned>(-1)) ids.r = r;
        if (e != static_cast<unsigned>(-1)) ids.e = e;
        if (s != static_cast<unsigned>(-1)) ids.s = s;
    }
    static int Refuse() {
        errno = EPERM;
        return -1;
    }
    static int GetUids(uid_t* r, uid_t* e, uid_t* s) {
        *r = uids.r, *e = uids.e, *s = uids.s;
        return 0;
    }
    static int GetGids(gid_t* r, gid_t* e, gid_t* s) {
        *r = gids.r, *e = gids.e, *s = gids.s;
        return 0;
    }
    static int SetUids(uid_t r, uid_t e, uid_t s) {
        if (current->refuseSetUid) return Refuse();
        const bool privileged = uids.e == 0;
        if (!privileged && !(Allowed(r, uids) && Allowed(e, uids) && Allowed(s, uids))) return Refuse();
        if (!current->ignoreSetUid) Apply(uids, r, e, s);
        return 0;
    }
    static int SetGids(gid_t r, gid_t e, gid_t s) {
        if (current->refuseSetGid) return Refuse();
        const bool privileged = uids.e == 0;
        if (!privileged && !(Allowed(r, gids) && Allowed(e, gids) && Allowed(s, gids))) return Refuse();
        Apply(gids, r, e, s);
        return 0;
    }

    IdentityCalls saved;
    inline static SimulatedIdentity* current = nullptr;
};
