// The state file under faults, through the exported functions: a save on a full disk, into a
// directory the process cannot write, or cut off by killing the process never costs the
// previous state, and the next Initialize restores it.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

#include "integration/KestrinLibrary.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

std::string InitXml(const fs::path& state) { return "<init persistentFilename=\"" + state.string() + "\"/>"; }

// Runs body in a child process (the faults are process-wide: limits, identity) and gives its
// exit status, 0 meaning the child saw what it expected.
int InChild(const std::function<int()>& body) {
    return ChildProcess::Fork(body).Wait(std::chrono::milliseconds(60000));
}

class StateFileFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = directory / "kestrin.state";
        KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
        const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write(state.c_str()), 1);
        saved = FileText(state);
    }
    void TearDown() override {
        chmod(directory.c_str(), 0700);
    }

    // The restored component knows the device of the state file and runs its test.
    void ExpectRestored() {
        EXPECT_EQ(FileText(state), saved) << "the previous state file is not whole";
        KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
        library.Initialize(InitXml(state).c_str());
        HostEvents::Instance().Reset();
        library.Register(&HostEvents::Callback);
        const std::string reply =
            library.Execute("<runTest component=\"libkestrin.so\" device=\"sample0\" test=\"scripted\"/>");
        EXPECT_NE(reply.find("currentState=\"passed\""), std::string::npos) << reply;
        library.Uninitialize(nullptr);
    }
    // What a host does at the end of a session: restore, then save to the same file.
    static void Session(KestrinLibrary& library, const fs::path& file) {
        library.Initialize(InitXml(file).c_str());
        library.Uninitialize(InitXml(file).c_str());
    }

    ScratchDirectory scratch{"fault"};
    const fs::path directory = scratch.Path();
    fs::path state;
    std::string saved;
};

TEST_F(StateFileFaultTest, AFullDiskKeepsThePreviousState) {
    const int status = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
        Session(library, state);
        return 0;
    });
    EXPECT_EQ(status, 0);
    ExpectRestored();
    EXPECT_EQ(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 1)
        << "a failed save leaves no temporary file";
}

TEST_F(StateFileFaultTest, AReadOnlyDirectoryKeepsThePreviousState) {
    ASSERT_EQ(chmod(state.c_str(), 0644), 0);
    ASSERT_EQ(chmod(directory.c_str(), 0555), 0);
    const int status = InChild([&] {
        // The super-user writes anywhere; as nobody the directory is read-only for it too.
        if (geteuid() == 0 && (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            return 10;
        if (access(directory.c_str(), W_OK) == 0) return 11;
        KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
        Session(library, state);
        return 0;
    });
    EXPECT_EQ(status, 0);
    ExpectRestored();
}

// A host killed at a random moment of its sessions, over and over: whenever it dies, the file
// holds a whole state.
TEST_F(StateFileFaultTest, AProcessKilledWhileSavingNeverLeavesAPartialState) {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int round = 0; round < 40; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
            Session(library, state);
            if (write(ready[1], "r", 1) != 1) _exit(1);
            for (;;) Session(library, state);
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child did not start its sessions";
        close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        ASSERT_EQ(FileText(state), saved) << "round " << round;
        // Each session removes what the sessions killed before it left.
        ASSERT_LE(std::distance(fs::directory_iterator(directory), fs::directory_iterator()), 2) << "round " << round;
    }
    ExpectRestored();
}

}  // namespace
