// The failure marker left in the host's working directory in factory mode on the diagnostics CD.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "integration/KestrinLibrary.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

// Each test runs with an empty scratch directory as its working directory, so the relative marker
// name resolves there, and with both environment variables set to "1". It then makes a command
// fail, or calls the exported function directly, and inspects what stands under that name:
// existence, text, type or permissions. The working directory and the environment belong to the
// whole process, so TearDown returns to the old directory and unsets the variables before the next
// test.
const char* const marker = "libkestrin.so.failure.version";
const char* const content = "<diagVersion>8.7.0.3946A</diagVersion>\n";

class FailureMarkerTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(directory);
        Mode(true, true);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        unsetenv("KELVODIAGSFACTORY");
        unsetenv("KELVODIAGSCD");
        LibraryTest::TearDown();
    }
    static void Mode(bool factory, bool cd) {
        setenv("KELVODIAGSFACTORY", factory ? "1" : "0", 1);
        setenv("KELVODIAGSCD", cd ? "1" : "0", 1);
    }
    void FailCommand(const std::string& component) {
        // The component name goes into the XML unescaped, so callers must pass none with quotes or
        // markup characters.
        library.Execute("<runTest device=\"kb7\" test=\"t\" component=\"" + component + "\"/>");
    }
    ScratchDirectory scratch{"marker"};
    // Initialised from scratch, so it must stay declared after it.
    const std::string directory = scratch.Path().string();
    std::filesystem::path previous;
};

}  // namespace

TEST_F(FailureMarkerTest, WrittenOnlyInFactoryModeOnTheDiagnosticsCd) {
    const struct {
        bool factory, cd, written;
    } cases[] = {{false, false, false}, {false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto& c : cases) {
        Mode(c.factory, c.cd);
        FailCommand("libkestrin.so");
        EXPECT_EQ(std::filesystem::exists(marker), c.written) << c.factory << c.cd;
        // An existing marker is left alone by later failures, so each case has to start without
        // one. Removing a missing file is no error.
        std::filesystem::remove(marker);
    }
}

TEST_F(FailureMarkerTest, HoldsOneVersionLineNamedAfterTheLibraryFile) {
    FailCommand("/opt/diag/libkestrin.so");
    EXPECT_EQ(FileText(marker), content);
    struct stat status {};
    ASSERT_EQ(stat(marker, &status), 0);
    // The mask can be read only by setting it, hence the second call that puts it back. A mask of
    // 077 makes the expected mode 0600.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0644u & ~mask);
}

TEST_F(FailureMarkerTest, ANameWithoutSoWritesNothing) {
    FailCommand("");
    FailCommand("kestrin.dll");
    // An empty directory rules out a file under any name, not just the marker's.
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

TEST_F(FailureMarkerTest, AnExistingMarkerIsNeverRewritten) {
    { std::ofstream(marker) << "older\n"; }
    FailCommand("libkestrin.so");
    library.Execute("<unknown component=\"libkestrin.so\"/>");
    EXPECT_EQ(FileText(marker), "older\n");
}

TEST_F(FailureMarkerTest, ErrorRepliesAlsoLeaveTheMarker) {
    library.Execute("<unknown component=\"libkestrin.so\"/>");
    EXPECT_EQ(FileText(marker), content);
}

TEST_F(FailureMarkerTest, APlantedLinkIsNotFollowed) {
    const std::string victim = directory + "/victim";
    std::filesystem::create_symlink(victim, marker);  // dangling: the marker does not exist yet
    FailCommand("libkestrin.so");
    EXPECT_FALSE(std::filesystem::exists(victim));
    EXPECT_TRUE(std::filesystem::is_symlink(marker));
}

// Whatever already has the marker's name counts as the marker: it is neither opened (a FIFO
// would block the failing command for ever) nor replaced.
TEST_F(FailureMarkerTest, AFifoAtTheMarkerNameIsAnExistingMarker) {
    ASSERT_EQ(mkfifo(marker, 0644), 0);
    // A child does the work so that a blocked open ends in a timed-out wait instead of hanging the
    // test program.
    const int status = ChildProcess::Fork([&] {
                           FailCommand("libkestrin.so");
                           return 0;
                       }).Wait(std::chrono::seconds(20));
    EXPECT_EQ(status, 0) << "the failing command waited on the FIFO";
    EXPECT_TRUE(std::filesystem::is_fifo(marker));
}

TEST_F(FailureMarkerTest, ExportedFunctionWorksOnItsOwn) {
    library.CreateTestComponentFailureLogFile("libkestrin.so");
    EXPECT_EQ(FileText(marker), content);
}
