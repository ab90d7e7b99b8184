/*
 * Checks that a RealIdentity object gives a set-user-ID process its real user and group while a
 * window is shown, and that the super-user comes back through Return or through the destructor.
 * All cases but the last run on SimulatedIdentity, which is created first, holds the user and
 * group triples in static members and can be told to refuse or ignore a switch. The last one uses
 * the kernel's calls in a forked child, which reports its outcome through its exit code.
 */
#include "keyboard/tests/RealIdentity.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/QuilError.h"
#include "sim/SimulatedIdentity.h"

namespace {

using Ids = SimulatedIdentity::Ids;

// A set-user-ID host started by user 1000 (group 100): real 1000, effective and saved 0.
constexpr Ids setUidUsers{1000, 0, 0};
constexpr Ids setUidGroups{100, 0, 0};

bool Same(const Ids& a, const Ids& b) { return a.r == b.r && a.e == b.e && a.s == b.s; }

TEST(RealIdentityTest, TheWindowRunsAsTheRealUserAndTheSuperUserComesBack) {
    SimulatedIdentity identity(setUidUsers, setUidGroups);
    {
        RealIdentity real;
        // Only the effective ID changes, from 0 to 1000. The saved 0 has to stay, since it is what
        // permits a process without privileges to become the super-user again.
        EXPECT_TRUE(Same(SimulatedIdentity::uids, Ids{1000, 1000, 0}));
        EXPECT_TRUE(Same(SimulatedIdentity::gids, Ids{100, 100, 0}));
        real.Return();
    }
    EXPECT_TRUE(Same(SimulatedIdentity::uids, setUidUsers));
    EXPECT_TRUE(Same(SimulatedIdentity::gids, setUidGroups));
}

TEST(RealIdentityTest, AnExceptionOnTheWayOutStillReturnsToTheSuperUser) {
    SimulatedIdentity identity(setUidUsers, setUidGroups);
    // Return is not called here; unwinding destroys the object before the exception is caught, so
    // the destructor alone does the switch back.
    EXPECT_THROW(
        {
            RealIdentity real;
            throw QuilError("Keypress failed", "", "");
        },
        QuilError);
    EXPECT_TRUE(Same(SimulatedIdentity::uids, setUidUsers));
    EXPECT_TRUE(Same(SimulatedIdentity::gids, setUidGroups));
}

TEST(RealIdentityTest, AProcessThatCannotDropItsIdentityShowsNothingAndKeepsItsOwn) {
    struct Case {
        const char* what;
        bool refuseUid, refuseGid, ignoreUid;
    } cases[] = {{"user refused", true, false, false},
                 {"group refused", false, true, false},
                 {"user switch without effect", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedIdentity identity(setUidUsers, setUidGroups);
        identity.refuseSetUid = c.refuseUid;
        identity.refuseSetGid = c.refuseGid;
        identity.ignoreSetUid = c.ignoreUid;
        try {
            RealIdentity real;
            ADD_FAILURE() << "the switch was taken as done";
        } catch (const QuilError& error) {
            EXPECT_EQ(error.GetMessage(), "The window cannot be shown: the process cannot take its real user identity");
        }
        // A constructor that throws gets no destructor call, so it must itself undo a half-done
        // switch, such as a changed group when the user was refused.
        EXPECT_TRUE(Same(SimulatedIdentity::uids, setUidUsers));
        EXPECT_TRUE(Same(SimulatedIdentity::gids, setUidGroups));
    }
}

TEST(RealIdentityTest, AProcessThatCannotReturnSaysSo) {
    SimulatedIdentity identity(setUidUsers, setUidGroups);
    RealIdentity real;
    // Set after construction, so the way in succeeds and only the way back fails. The refusal
    // still holds when the object is destroyed, where an exception would end the process.
    identity.refuseSetUid = true;
    try {
        real.Return();
        ADD_FAILURE() << "the return was taken as done";
    } catch (const QuilError& error) {
        EXPECT_EQ(error.GetMessage(), "The process cannot return to its own identity after the window");
    }
}

TEST(RealIdentityTest, ARootHostKeepsItsIdentity) {
    SimulatedIdentity identity({0, 0, 0}, {0, 0, 0});
    RealIdentity real;
    EXPECT_TRUE(Same(SimulatedIdentity::uids, Ids{0, 0, 0}));
    real.Return();
    EXPECT_TRUE(Same(SimulatedIdentity::gids, Ids{0, 0, 0}));
}

// The real system calls, in a child process so that the test's own identity stays as it is:
// a super-user process given the real identity of "nobody" runs as nobody and comes back.
TEST(RealIdentityTest, TheKernelAgreesInAChildWithAnotherRealUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the super-user";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Real 65534 with effective and saved 0 is what a set-user-ID program started by that user
        // would have. The exit codes name the step that failed: 10 this setup, 11 the switch, 12
        // an exception, 13 the return.
        if (setresgid(65534, 0, 0) != 0 || setresuid(65534, 0, 0) != 0) _exit(10);
        try {
            RealIdentity real;
            if (geteuid() != 65534 || getegid() != 65534) _exit(11);
            real.Return();
        } catch (const QuilError&) {
            _exit(12);
        }
        // _exit leaves without running the exit handlers and test reporting inherited from the
        // parent.
        _exit(geteuid() == 0 && getegid() == 0 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
