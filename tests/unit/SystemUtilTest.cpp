// Thread identity, whole-file locks and the loader wrappers, on real files and libraries.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/DebugOutput.h"
#include "framework/SystemUtil.h"

namespace {

// A temporary file of 100 bytes, open for reading and writing.
class SystemUtilFileTest : public ::testing::Test {
protected:
    // mkstemp fills in the X characters of path and opens the file. After the write the position
    // is 100, so a test that depends on the position seeks first. A failed ASSERT here keeps the
    // test body from running.
    void SetUp() override {
        fd = mkstemp(path);
        ASSERT_NE(fd, -1);
        const std::string content(100, 'k');
        ASSERT_EQ(write(fd, content.data(), content.size()), 100);
    }
    // Runs after a failed assertion too. Closing the descriptor also drops the record locks this
    // process still holds on the file.
    void TearDown() override {
        close(fd);
        unlink(path);
    }

    // A writable array, because mkstemp replaces the X characters in place.
    char path[32] = "/tmp/kestrin-sysutil-XXXXXX";
    int fd = -1;
};

TEST_F(SystemUtilFileTest, DoLseekGivesTheSizeAndKeepsThePosition) {
    // Position 10 is neither the start nor the end, so a position that was not restored would
    // show.
    ASSERT_EQ(lseek(fd, 10, SEEK_SET), 10);
    EXPECT_EQ(do_lseek(fd), 100);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 10);
}

// A sparse file larger than a 32-bit offset holds: the size and the lock cover all of it.
TEST_F(SystemUtilFileTest, DoLseekAndLockfileReachBeyond4GiB) {
    // 5 * 2^30 is 5368709120, above 2^32 = 4294967296; cut to 32 bits it would read as 1 GiB. The
    // shift is done in off64_t because an int would overflow.
    constexpr off64_t size = off64_t{5} << 30;
    ASSERT_EQ(ftruncate64(fd, size), 0);
    ASSERT_EQ(lseek64(fd, 10, SEEK_SET), 10);
    EXPECT_EQ(do_lseek(fd), size);
    EXPECT_EQ(lseek64(fd, 0, SEEK_CUR), 10);
    // lockf measures its range from the current position, so the file is rewound before the lock
    // is taken.
    ASSERT_EQ(lseek64(fd, 0, SEEK_SET), 0);
    ASSERT_EQ(lockfile(fd), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Another process finds the last byte locked.
        const int own = open(path, O_RDWR);
        // F_TEST returns -1 when another process holds the section. Only one byte is tested, at
        // size - 1, so a lock cut off at 32 bits would not reach it. The child opens the file
        // itself to get a position of its own.
        const bool locked = own != -1 && lseek64(own, size - 1, SEEK_SET) == size - 1 && lockf64(own, F_TEST, 1) == -1;
        // _exit skips the exit handlers and stream buffers inherited from the parent, so the child
        // can't print or clean up a second time.
        _exit(locked ? 0 : 1);
    }
    int status = 0;
    // Waiting here also keeps the lock held until the child has finished testing it.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the end of the file was not locked";
    EXPECT_EQ(unlockfile(fd), 0);
}

TEST(SystemUtilTest, DoLseekOnANonSeekableDescriptorFails) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // A pipe has no position, so lseek fails on it.
    EXPECT_EQ(do_lseek(pipeFds[0]), -1);
    EXPECT_EQ(do_lseek(-1), -1);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// Whether a byte arrives on fd within ms milliseconds.
bool Arrives(int fd, int ms) {
    // poll returns 0 on a timeout and -1 on an error, and both count as no arrival. A hang-up
    // makes it return 1 as well, so the caller still checks the read count.
    pollfd request{fd, POLLIN, 0};
    return poll(&request, 1, ms) == 1;
}

TEST_F(SystemUtilFileTest, LockfileMakesAnotherProcessWaitUntilUnlockfile) {
    ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
    ASSERT_EQ(lockfile(fd), 0);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Record locks belong to a process: the child's own descriptor must wait.
        const int own = open(path, O_RDWR);
        // lockfile blocks here while the parent holds the lock. The byte is written only
        // afterwards, so its arrival tells the parent when the child got through.
        const char got = (own != -1 && lockfile(own) == 0) ? 'L' : 'E';
        const bool reported = write(report[1], &got, 1) == 1;
        _exit(reported && own != -1 && unlockfile(own) == 0 ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies early hangs up the pipe and ends the
    // wait below at once.
    close(report[1]);
    // Silence for 300 ms stands for a waiting child. After the unlock up to 20000 ms are allowed
    // for a slow machine, but the wait ends as soon as the byte comes.
    EXPECT_FALSE(Arrives(report[0], 300)) << "the child took a lock that the parent holds";
    EXPECT_EQ(unlockfile(fd), 0);
    ASSERT_TRUE(Arrives(report[0], 20000));
    char got = 0;
    EXPECT_EQ(read(report[0], &got, 1), 1);
    EXPECT_EQ(got, 'L');
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(report[0]);
}

TEST(SystemUtilTest, LockfileOnABadDescriptorFails) {
    EXPECT_EQ(lockfile(-1), -1);
    EXPECT_EQ(unlockfile(-1), -1);
}

struct LibNameCase {
    const char* path;
    const char* name;
};

class GetLibNameTest : public ::testing::TestWithParam<LibNameCase> {};

TEST_P(GetLibNameTest, GivesTheShortName) { EXPECT_EQ(GetLibName(GetParam().path), GetParam().name); }

// The directory goes first, so the dot and "lib" in "/opt/lib.d/" play no part. Then one "lib"
// prefix and everything from ".so" are dropped: "liblib.so" gives "lib", while "lisp.so" keeps its
// start because "lis" is not the prefix. A path ending in a slash gives an empty name.
INSTANTIATE_TEST_SUITE_P(Paths, GetLibNameTest,
                         ::testing::Values(LibNameCase{"/usr/lib/libfoo.so.1", "foo"},
                                           LibNameCase{"bar", "bar"},
                                           LibNameCase{"liblib.so", "lib"},
                                           LibNameCase{"lisp.so", "lisp"},
                                           LibNameCase{"libkestrin.so", "kestrin"},
                                           LibNameCase{"/opt/lib.d/libx.so", "x"},
                                           LibNameCase{"dir/", ""},
                                           LibNameCase{"", ""}));

// Captures what is written to standard error while it lives.
class StderrCapture {
public:
    // Redirects descriptor 2 itself, so output is caught whichever stream wrote it. The duplicate
    // in saved is the way back to the real standard error.
    StderrCapture() {
        file = mkstemp(path);
        saved = dup(STDERR_FILENO);
        dup2(file, STDERR_FILENO);
    }
    // Standard error is put back before the file closes; after Text() that step does nothing.
    ~StderrCapture() {
        Restore();
        close(file);
        unlink(path);
    }
    // Ends the capture before reading, so failure messages printed later reach the real standard
    // error. The rewind is needed because the duplicated descriptor shares its position with file,
    // which stands at the end of what was written.
    std::string Text() {
        Restore();
        std::string text;
        char buffer[256];
        lseek(file, 0, SEEK_SET);
        for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
        return text;
    }

private:
    void Restore() {
        // -1 marks standard error as already restored, so Text() and the destructor can both call
        // this.
        if (saved == -1) return;
        dup2(saved, STDERR_FILENO);
        close(saved);
        saved = -1;
    }

    char path[32] = "/tmp/kestrin-stderr-XXXXXX";
    int file = -1;
    int saved = -1;
};

class OpenDynamicLibTest : public ::testing::Test {
protected:
    // The debug switch outlives a single test, so its value is kept here and put back in TearDown.
    void SetUp() override { debugWas = DebugOutputEnabled(); }
    void TearDown() override { EnableDebugOutput(debugWas); }

    static constexpr const char* missing = "/nonexistent/kestrin/libnothing.so";
    bool debugWas = false;
};

TEST_F(OpenDynamicLibTest, AMissingLibraryGivesNoneAndADebugLine) {
    EnableDebugOutput(true);
    StderrCapture capture;
    EXPECT_EQ(OpenDynamicLib(missing), DLIB_NONE);
    const std::string text = capture.Text();
    EXPECT_EQ(text.find(missing), 0u) << text;
    EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    // For an empty text size() - 1 wraps round to npos, which is also what find returns, and the
    // next check would pass for nothing.
    ASSERT_FALSE(text.empty());
    // The first newline is also the last character, so exactly one line was written.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

TEST_F(OpenDynamicLibTest, AMissingLibraryIsSilentWithoutDebugOutput) {
    EnableDebugOutput(false);
    StderrCapture capture;
    EXPECT_EQ(OpenDynamicLib(missing), nullptr);
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(OpenDynamicLibTest, FindsAFunctionOfTheCLibrary) {
    void* lib = OpenDynamicLib("libc.so.6");
    ASSERT_NE(lib, DLIB_NONE);
    // The address comes back untyped and must be cast to the signature of strlen before it can be
    // called.
    auto* length = reinterpret_cast<std::size_t (*)(const char*)>(GetFnAddress(lib, "strlen"));
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("kestrin"), 7u);
    EXPECT_EQ(GetFnAddress(lib, "no_such_function_in_libc"), nullptr);
    EXPECT_EQ(CloseDynamicLib(lib), 0);
}

TEST(SystemUtilTest, DlibNoneIsNull) { EXPECT_EQ(DLIB_NONE, nullptr); }

TEST(SystemUtilTest, GetThreadIdNamesTheCallingThread) {
    const int mine = GetThreadID();
    EXPECT_EQ(mine, static_cast<int>(pthread_self()));
    int other = mine;
    // other starts equal to mine, so the test also fails if the thread never stores its id. join
    // makes that store visible before the comparison.
    std::thread([&] { other = GetThreadID(); }).join();
    EXPECT_NE(other, mine);
}

}  // namespace
