// The probe for a state file or write directory: it opens nothing, so that no kind of file
// at the name can block it, and only a readable file or directory counts.

#include "component/FileExists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/ChildProcess.h"
#include "support/ScratchDirectory.h"

namespace {

namespace fs = std::filesystem;

struct ProbeCase {
    const char* name;
    std::function<void(const fs::path&)> make;  // puts something at the name (or nothing)
    bool exists;
};
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class FileExistsTest : public ::testing::TestWithParam<ProbeCase> {
protected:
    void TearDown() override { fs::remove_all(directory); }
    ScratchDirectory scratch{"exists"};
    const fs::path directory = scratch.Path();
};

TEST_P(FileExistsTest, OnlyAReadableFileOrDirectoryExists) {
    const fs::path path = directory / "probed";
    GetParam().make(path);
    // In a child, so that a probe that blocks fails instead of hanging the tests.
    const int status = ChildProcess::Fork([&] { return FileExists(path.string()) ? 1 : 0; })
                           .Wait(std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "the probe blocked";
    EXPECT_EQ(status == 1, GetParam().exists);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FileExistsTest,
    ::testing::Values(ProbeCase{"Missing", [](const fs::path&) {}, false},
                      ProbeCase{"RegularFile", [](const fs::path& p) { std::ofstream(p) << "x"; }, true},
                      ProbeCase{"Directory", [](const fs::path& p) { fs::create_directory(p); }, true},
                      ProbeCase{"LinkToAFile",
                                [](const fs::path& p) {
                                    std::ofstream(p.string() + ".target") << "x";
                                    fs::create_symlink(p.string() + ".target", p);
                                },
                                true},
                      ProbeCase{"DanglingLink", [](const fs::path& p) { fs::create_symlink(p.string() + ".none", p); },
                                false},
                      ProbeCase{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
                      ProbeCase{"CharacterDevice", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
                                false}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

}  // namespace
