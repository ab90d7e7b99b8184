// Where the host looks for the component when no --library is given: a build tree keeps it
// beside the host, an installation in its library directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/ComponentLibrary.h"

namespace {

namespace fs = std::filesystem;

class ComponentLibraryDefaultPathTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(bin); }
    void TearDown() override { fs::remove_all(prefix); }

    void Place(const fs::path& directory) {
        fs::create_directories(directory);
        std::ofstream(directory / "libkestrin.so") << "";
    }

    const fs::path prefix = fs::temp_directory_path() / ("kestrin-prefix-" + std::to_string(getpid()));
    const fs::path bin = prefix / KESTRIN_TEST_INSTALL_BINDIR;
    const fs::path lib = prefix / KESTRIN_TEST_INSTALL_LIBDIR;
};

TEST_F(ComponentLibraryDefaultPathTest, InstalledComponentIsFoundFromTheProgramDirectory) {
    Place(lib);
    EXPECT_EQ(host::ComponentLibrary::DefaultPath(bin), (lib / "libkestrin.so").string());
}

TEST_F(ComponentLibraryDefaultPathTest, ComponentBesideTheProgramComesFirst) {
    Place(bin);
    Place(lib);
    EXPECT_EQ(host::ComponentLibrary::DefaultPath(bin), (bin / "libkestrin.so").string());
}

TEST_F(ComponentLibraryDefaultPathTest, WithoutEitherTheInstalledPlaceIsNamed) {
    EXPECT_EQ(host::ComponentLibrary::DefaultPath(bin), (lib / "libkestrin.so").string());
}

}  // namespace
