// What a state file name may stand for when a host passes it: a FIFO, a device, a symbolic
// link, a file bind-mounted from elsewhere, a file in a directory the process cannot write, a
// file the component could not read, and the leftovers of killed saves. Every session runs in
// a child process with a bounded wait, so that a restore or a save that blocks fails the test
// instead of hanging the suite.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <kestrin/SiblingName.h>

#include "integration/KestrinLibrary.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

// A child's exit status when the system does not let it set up the case (no mount namespace).
constexpr int notPermitted = 77;

void Put(const fs::path& path, const std::string& bytes) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string InitXml(const fs::path& file) {
    return "<init debugEnabled=\"1\" persistentFilename=\"" + file.string() + "\"/>";
}

struct stat Status(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
    return status;
}

// A sparse file of size bytes that begins with head: its size costs no disk.
void PutSparse(const fs::path& path, const std::string& head, std::uintmax_t size) {
    Put(path, head);
    fs::resize_file(path, size);
}

std::string Head(const fs::path& path, std::size_t size) {
    std::string head(size, '\0');
    std::ifstream(path, std::ios::binary).read(head.data(), static_cast<std::streamsize>(size));
    return head;
}

bool BecomeNobody() { return setresgid(65534, 65534, 65534) == 0 && setresuid(65534, 65534, 65534) == 0; }

class StateFileTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sessions as nobody must reach the files inside.
        ASSERT_EQ(chmod(directory.c_str(), 0755), 0);
        debugLog = directory.string() + ".debug";
        state = directory / "kestrin.state";
        KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
        const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        const fs::path reference = directory / "reference";
        ASSERT_EQ(write(reference.c_str()), 1);
        saved = FileText(reference);
        ASSERT_EQ(Session(directory / "missing", reference), 0);
        fresh = FileText(reference);
        ASSERT_NE(fresh, saved) << "a fresh component and the sample state must differ";
        fs::remove(reference);
    }
    void TearDown() override {
        for (const fs::path& locked : readOnly) chmod(locked.c_str(), 0755);
        fs::remove(debugLog);
    }

    // Restores from init (a fresh component when that does not work), then saves to save, in a
    // child process that first runs prepare (when given; its non-zero result ends the child).
    // The child's exit status: 0 when it got through, -1 when it hung and was killed.
    int Session(const fs::path& init, const fs::path& save, const std::function<int()>& prepare = {}) {
        return ChildProcess::Fork([&] {
                   const int log = open(debugLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                   if (log < 0 || dup2(log, STDERR_FILENO) < 0) return 20;
                   if (prepare) {
                       if (const int result = prepare()) return result;
                   }
                   KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
                   library.Initialize(InitXml(init).c_str());
                   library.Uninitialize(InitXml(save).c_str());
                   return 0;
               })
            .Wait(std::chrono::seconds(20));
    }
    // The debug lines of the last session.
    std::string Debug() const { return FileText(debugLog); }
    // A directory that only the super-user may write in.
    fs::path ReadOnlyDirectory(const std::string& name) {
        const fs::path made = directory / name;
        fs::create_directory(made);
        readOnly.push_back(made);
        return made;
    }
    void Seal(const fs::path& made) { ASSERT_EQ(chmod(made.c_str(), 0555), 0); }
    std::vector<std::string> FileNamesIn(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDirectory scratch{"target"};
    const fs::path directory = scratch.Path();
    fs::path debugLog;
    fs::path state;
    std::string saved;
    std::string fresh;
    std::vector<fs::path> readOnly;
};

TEST_F(StateFileTargetTest, AFifoWithoutAReaderBlocksNeitherRestoreNorSave) {
    ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);
    EXPECT_EQ(Session(state, state), 0) << "Initialize or Uninitialize waited for a writer or a reader";
    EXPECT_TRUE(fs::is_fifo(state)) << "the FIFO was replaced";
    EXPECT_NE(Debug().find("no reader"), std::string::npos) << Debug();
}

TEST_F(StateFileTargetTest, AFifoWithAReaderGetsTheState) {
    ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);
    const int reader = open(state.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(Session(state, state), 0);
    std::string received(fresh.size() + 1, '\0');
    const ssize_t count = read(reader, received.data(), received.size());
    close(reader);
    received.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    EXPECT_EQ(received, fresh);
    EXPECT_TRUE(fs::is_fifo(state));
}

// A host that keeps no state passes /dev/null; replacing it would break it for the machine. A
// node of our own is tried first, so that a fault shows there and /dev/null is never touched.
TEST_F(StateFileTargetTest, ADeviceIsWrittenInPlaceAndNeverReplaced) {
    const fs::path node = directory / "null";
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "device nodes cannot be made here";
    ASSERT_EQ(Session(node, node), 0);
    ASSERT_TRUE(S_ISCHR(Status(node).st_mode)) << "the device node was replaced by a file";
    ASSERT_EQ(Status(node).st_rdev, makedev(1, 3));
    EXPECT_EQ(Session("/dev/null", "/dev/null"), 0);
    EXPECT_TRUE(S_ISCHR(Status("/dev/null").st_mode));
    EXPECT_EQ(Status("/dev/null").st_rdev, makedev(1, 3));
}

struct LinkCase {
    const char* name;
    bool relative;      // the link names its target relative to its own directory
    bool throughLink;   // the link points at a second link, which points at the file
    bool targetExists;  // otherwise the link dangles and the save creates the file it names
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class StateFileLinkTest : public StateFileTargetTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(StateFileLinkTest, TheFileALinkNamesIsReplacedAndTheLinkStays) {
    const LinkCase& c = GetParam();
    const fs::path storage = directory / "storage";
    fs::create_directory(storage);
    const fs::path target = storage / "kept.state";
    ino_t before = 0;
    if (c.targetExists) {
        Put(target, saved);
        before = Status(target).st_ino;
    }
    fs::path pointsAt = c.relative ? fs::path("storage/kept.state") : target;
    if (c.throughLink) {
        fs::create_symlink(pointsAt.filename(), storage / "hop");
        pointsAt = c.relative ? fs::path("storage/hop") : storage / "hop";
    }
    fs::create_symlink(pointsAt, state);

    ASSERT_EQ(Session(directory / "missing", state), 0);
    ASSERT_TRUE(fs::is_symlink(state)) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(state), pointsAt);
    EXPECT_EQ(FileText(target), fresh);
    if (c.targetExists) {
        EXPECT_NE(Status(target).st_ino, before) << "the file was rewritten in place, not replaced";
    }
    const std::vector<std::string> expected =
        c.throughLink ? std::vector<std::string>{"hop", "kept.state"} : std::vector<std::string>{"kept.state"};
    EXPECT_EQ(FileNamesIn(storage), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, StateFileLinkTest,
                         ::testing::Values(LinkCase{"Absolute", false, false, true},
                                           LinkCase{"Relative", true, false, true},
                                           LinkCase{"Chain", true, true, true},
                                           LinkCase{"Dangling", false, false, false}),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(StateFileTargetTest, ALinkInAReadOnlyDirectoryReachesWritableStorage) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the super-user to act as another user";
    const fs::path storage = directory / "storage";
    fs::create_directory(storage);
    ASSERT_EQ(chmod(storage.c_str(), 0777), 0);
    const fs::path target = storage / "kestrin.state";
    Put(target, saved);
    const fs::path sealed = ReadOnlyDirectory("sealed");
    const fs::path link = sealed / "kestrin.state";
    fs::create_symlink(target, link);
    Seal(sealed);

    ASSERT_EQ(Session(directory / "missing", link, [] { return BecomeNobody() ? 0 : 10; }), 0);
    EXPECT_EQ(FileText(target), fresh);
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(StateFileTargetTest, AWritableFileInAReadOnlyDirectoryIsWrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the super-user to act as another user";
    const fs::path sealed = ReadOnlyDirectory("sealed");
    const fs::path file = sealed / "kestrin.state";
    Put(file, saved + std::string(100, 'x'));  // longer than what replaces it
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    const ino_t before = Status(file).st_ino;
    Seal(sealed);

    ASSERT_EQ(Session(directory / "missing", file, [] { return BecomeNobody() ? 0 : 10; }), 0);
    EXPECT_EQ(FileText(file), fresh);
    EXPECT_EQ(Status(file).st_ino, before);
    EXPECT_NE(Debug().find("in place"), std::string::npos) << Debug();
}

// A container volume: a file of another file system mounted over the name cannot be renamed over.
TEST_F(StateFileTargetTest, ABindMountedFileIsWrittenInPlace) {
    const fs::path volume = directory / "volume";
    Put(volume, saved);
    Put(state, "underneath");
    const int status = Session(directory / "missing", state, [&] {
        if (unshare(CLONE_NEWNS) != 0) return notPermitted;
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return notPermitted;
        if (mount(volume.c_str(), state.c_str(), nullptr, MS_BIND, nullptr) != 0) return notPermitted;
        return 0;
    });
    if (status == notPermitted) GTEST_SKIP() << "no private mount namespace with bind mounts here (needs CAP_SYS_ADMIN)";
    ASSERT_EQ(status, 0);
    EXPECT_EQ(FileText(volume), fresh) << "nothing reached the mounted file";
    EXPECT_EQ(FileText(state), "underneath");
    EXPECT_NE(Debug().find("in place"), std::string::npos) << Debug();
    EXPECT_EQ(FileNamesIn(directory), (std::vector<std::string>{"kestrin.state", "volume"}));
}

struct ModeCase {
    const char* name;
    int before;  // the old file's mode; -1: there is none
    bool throughLink;
    mode_t after;
};
void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class StateFileModeTest : public StateFileTargetTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(StateFileModeTest, TheNewFileHasAtMostTheOldReadAndWriteBits) {
    const ModeCase& c = GetParam();
    const fs::path target = c.throughLink ? directory / "target" : state;
    if (c.before >= 0) {
        Put(target, saved);
        ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(c.before)), 0);
    }
    if (c.throughLink) fs::create_symlink(target, state);
    ASSERT_EQ(Session(directory / "missing", state), 0);
    const struct stat status = Status(target);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, c.after) << std::oct << (status.st_mode & 07777);
    EXPECT_EQ(FileText(target), fresh);
}

INSTANTIATE_TEST_SUITE_P(Modes, StateFileModeTest,
                         ::testing::Values(ModeCase{"NewFile", -1, false, 0600},
                                           ModeCase{"NewFileThroughALink", -1, true, 0600},
                                           ModeCase{"ReadableByAll", 0666, false, 0666},
                                           ModeCase{"GroupReadable", 0640, false, 0640},
                                           ModeCase{"ReadOnly", 0400, false, 0400},
                                           ModeCase{"Executable", 0755, false, 0644},
                                           ModeCase{"SetIdAndStickyThroughALink", 06777, true, 0666},
                                           ModeCase{"SetUserId", 04640, false, 0640},
                                           ModeCase{"Sticky", 01666, false, 0666}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(StateFileTargetTest, AFileThatCouldNotBeRestoredIsKeptBeforeTheSaveReplacesIt) {
    const fs::path kept = state.string() + ".unreadable";
    const std::string truncated = saved.substr(0, saved.size() / 2);
    for (const std::string& unreadable : {std::string("written by a newer version"), truncated}) {
        Put(state, unreadable);
        Put(kept, "an older unreadable file");
        ASSERT_EQ(Session(state, state), 0);
        EXPECT_EQ(FileText(kept), unreadable);
        EXPECT_EQ(FileText(state), fresh);
        EXPECT_NE(Debug().find(kept.string()), std::string::npos) << Debug();
        // The next save replaces a state file that was read; what was kept stays.
        ASSERT_EQ(Session(state, state), 0);
        EXPECT_EQ(FileText(kept), unreadable);
        EXPECT_EQ(FileText(state), fresh);
    }
}

// However large an unreadable file, keeping it costs no more than a restore would read: the
// file itself is moved aside; behind a link, where it cannot move, it is copied with its holes,
// up to the size a restore reads (256 MiB), and beyond that it is not kept and not overwritten.
TEST_F(StateFileTargetTest, AHugeUnreadableFileIsKeptWithoutBeingRead) {
    const fs::path kept = state.string() + ".unreadable";
    const std::string head = "written by a newer version";
    constexpr std::uintmax_t mebibyte = 1 << 20;

    PutSparse(state, head, 1024 * mebibyte);
    const ino_t original = Status(state).st_ino;
    ASSERT_EQ(Session(state, state), 0);
    EXPECT_EQ(Status(kept).st_ino, original) << "the very file, moved aside\n" << Debug();
    EXPECT_EQ(FileText(state), fresh);

    fs::remove(kept);
    fs::remove(state);
    const fs::path behind = directory / "behind-the-link.state";
    PutSparse(behind, head, 64 * mebibyte);
    fs::create_symlink(behind, state);
    ASSERT_EQ(Session(state, state), 0);
    EXPECT_EQ(Status(kept).st_size, static_cast<off_t>(64 * mebibyte)) << Debug();
    EXPECT_LT(Status(kept).st_blocks * 512, static_cast<blkcnt_t>(mebibyte)) << "its holes kept";
    EXPECT_EQ(Head(kept, head.size()), head);
    EXPECT_TRUE(fs::is_symlink(state));
    EXPECT_EQ(FileText(behind), fresh) << "the file the link names is replaced";

    fs::remove(kept);
    PutSparse(behind, head, 300 * mebibyte);
    ASSERT_EQ(Session(state, state), 0);
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(Status(behind).st_size, static_cast<off_t>(300 * mebibyte)) << "not overwritten";
    EXPECT_EQ(Head(behind, head.size()), head);
    EXPECT_NE(Debug().find("larger than 256 MiB"), std::string::npos) << Debug();
}

TEST_F(StateFileTargetTest, AFileThatCouldNotBeRestoredNorKeptIsNotOverwritten) {
    Put(state, "written by a newer version");
    fs::create_directories(state.string() + ".unreadable/occupied");
    ASSERT_EQ(Session(state, state), 0);
    EXPECT_EQ(FileText(state), "written by a newer version");
    EXPECT_NE(Debug().find("not written"), std::string::npos) << Debug();
}

// Every legal file name serves as a state file: the temporary file of a save and the copy of an
// unreadable file get names that fit beside it (255 bytes), shortened where they must be.
TEST_F(StateFileTargetTest, NamesUpToTheLongestLegalOneSaveRestoreAndKeepTheirUnreadableCopy) {
    const std::string unreadable = "written by a newer version";
    std::vector<std::string> names;
    for (const std::size_t length : {1, 200, 230, 240, 255}) names.push_back(std::string(length, 'n'));
    // Two-byte characters up to the limit: a shortened name never ends in half of one.
    std::string umlauts;
    while (umlauts.size() < 254) umlauts += "\xc3\xa4";
    names.push_back(umlauts + "s");
    for (const std::string& name : names) {
        SCOPED_TRACE(std::to_string(name.size()) + " bytes");
        const fs::path target = directory / name;
        ASSERT_EQ(Session(target, target), 0);
        EXPECT_EQ(FileText(target), fresh) << "fresh\n" << Debug();
        EXPECT_EQ(FileNamesIn(directory), std::vector<std::string>{name});

        Put(target, saved);
        ASSERT_EQ(Session(target, target), 0);
        EXPECT_EQ(FileText(target), saved) << "restored and saved\n" << Debug();

        Put(target, unreadable);
        ASSERT_EQ(Session(target, target), 0);
        EXPECT_EQ(FileText(target), fresh) << "saved over the unreadable file\n" << Debug();
        const std::vector<std::string> present = FileNamesIn(directory);
        ASSERT_EQ(present.size(), 2U) << Debug();
        const std::string& kept = present[0] == name ? present[1] : present[0];
        EXPECT_EQ(FileText(directory / kept), unreadable);
        EXPECT_TRUE(kept.ends_with(".unreadable")) << kept;
        EXPECT_TRUE(kept.starts_with(name.substr(0, 100))) << "begins like the state file's name: " << kept;
        EXPECT_NE(Debug().find(kept), std::string::npos) << Debug();
        if (const std::size_t tilde = kept.find('~'); tilde != std::string::npos) {
            EXPECT_NE(static_cast<unsigned char>(kept[tilde - 1]), 0xc3) << "half a character before the digest";
        }
        fs::remove(directory / kept);
        fs::remove(target);
    }
}

// Where a temporary name had to be shortened, the name alone does not tie a leftover to its
// state file: the leftover must also name it, so another long name's leftovers are never taken.
TEST_F(StateFileTargetTest, ShortenedLeftoversAreRemovedOnlyWhenTheyNameTheirStateFile) {
    const std::string name(250, 'n');
    const fs::path target = directory / name;
    Put(target, saved);
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    // The room a temporary name needs beside its stem: ".tmp-", nine PID digits, "-", six letters.
    const std::string leftover = kestrin::SiblingStem(name, 21) + ".tmp-" + std::to_string(gone) + "-";
    ASSERT_LE(leftover.size() + 6, kestrin::fileNameMax);
    const std::string longer = name + "n";
    const struct {
        std::string suffix;
        const char* named;  // the state file the leftover names, if any
        bool kept;
    } cases[] = {
        {"Ab12Cd", name.c_str(), false},
        {"Ab12Ce", nullptr, true},
        {"Ab12Cf", "another long name", true},
        {"Ab12Cg", longer.c_str(), true},
    };
    for (const auto& c : cases) {
        const fs::path path = directory / (leftover + c.suffix);
        Put(path, "partial");
        if (c.named != nullptr) {
            ASSERT_EQ(setxattr(path.c_str(), "user.kestrin.target", c.named, std::strlen(c.named), 0), 0);
        }
    }
    ASSERT_EQ(Session(target, target), 0);
    for (const auto& c : cases) EXPECT_EQ(fs::exists(directory / (leftover + c.suffix)), c.kept) << c.suffix;
    EXPECT_EQ(FileText(target), saved);
}

// Leftovers of saves killed on the way: only files of this component's naming for this state
// file, left by processes that are gone, are removed.
TEST_F(StateFileTargetTest, TheNextSaveRemovesTemporaryFilesOfProcessesThatAreGone) {
    Put(state, saved);
    const pid_t gone = fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) _exit(0);
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    ChildProcess alive = ChildProcess::Fork([] {
        pause();
        return 0;
    });
    const std::string goneTag = ".tmp-" + std::to_string(gone) + "-";
    const std::string aliveTag = ".tmp-" + std::to_string(alive.Pid()) + "-";
    const fs::path victim = directory / "victim";
    Put(victim, "must stay");

    enum class Kind { file, link, folder, lockedFile };
    const struct {
        std::string name;
        Kind kind;
        bool kept;
    } cases[] = {
        {"kestrin.state" + goneTag + "Ab12Cd", Kind::file, false},
        {"kestrin.state" + goneTag + "zZ0099", Kind::file, false},
        {"kestrin.state" + aliveTag + "Ab12Cd", Kind::file, true},
        // A writer this process cannot see (another PID namespace) still holds its file.
        {"kestrin.state" + goneTag + "Lock12", Kind::lockedFile, true},
        {"kestrin.state" + goneTag + "Link12", Kind::link, true},
        {"kestrin.state" + goneTag + "Dir123", Kind::folder, true},
        {"kestrin.state" + goneTag + "Ab12C", Kind::file, true},
        {"kestrin.state" + goneTag + "Ab12Cd7", Kind::file, true},
        {"kestrin.state" + goneTag + "Ab-2Cd", Kind::file, true},
        {"kestrin.state.tmp-0" + std::to_string(gone) + "-Ab12Cd", Kind::file, true},
        {"kestrin.state.tmp--Ab12Cd", Kind::file, true},
        {"kestrin.state.Ab12Cd", Kind::file, true},
        {"other.state" + goneTag + "Ab12Cd", Kind::file, true},
        {"kestrin.state.unreadable" + goneTag + "Ab12Cd", Kind::file, true},
        {"xkestrin.state" + goneTag + "Ab12Cd", Kind::file, true},
    };
    std::vector<int> locks;
    for (const auto& c : cases) {
        const fs::path path = directory / c.name;
        switch (c.kind) {
        case Kind::file: Put(path, "partial"); break;
        case Kind::link: fs::create_symlink(victim, path); break;
        case Kind::folder: fs::create_directory(path); break;
        case Kind::lockedFile: {
            Put(path, "partial");
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
            locks.push_back(fd);
            break;
        }
        }
    }

    ASSERT_EQ(Session(state, state), 0);
    for (const auto& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(directory / c.name)), c.kept) << c.name;
    EXPECT_EQ(FileText(victim), "must stay");
    EXPECT_EQ(FileText(state), saved);
    for (const int fd : locks) close(fd);
}

}  // namespace
