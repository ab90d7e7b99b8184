#pragma once
#include <sys/types.h>

// The identity system calls, replaceable by tests that act out a process whose identity
// cannot be changed.
struct IdentityCalls {
    int (*getresuid)(uid_t*, uid_t*, uid_t*);
    int (*getresgid)(gid_t*, gid_t*, gid_t*);
    int (*setresuid)(uid_t, uid_t, uid_t);
    int (*setresgid)(gid_t, gid_t, gid_t);
};

// While it lives, the process runs with its real user and group identities, so that a window
// is shown as the person logged in; the identities held before (the super-user's in the host)
// stay the saved ones and come back at the end. Every switch is checked: one that does not
// take effect raises QuilError, and nothing is shown under an identity the code did not intend.
class RealIdentity {
public:
    RealIdentity();
    // Returns to the identities held before when Return was not called (an exception is on
    // its way); a failure there is written to the debug output.
    ~RealIdentity();
    RealIdentity(const RealIdentity&) = delete;
    RealIdentity& operator=(const RealIdentity&) = delete;

    // Back to the identities held before; raises QuilError when the process is not back.
    void Return();

    // The calls in use; tests swap them.
    static IdentityCalls& Calls();

private:
    bool Returned() const;

    uid_t uid = 0;
    gid_t gid = 0;
    bool switched = false;
};
