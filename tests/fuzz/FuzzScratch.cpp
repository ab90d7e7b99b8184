/*
 * Creates one uniquely named directory on the first call of Instance and builds its file paths
 * inside it; the static object's destructor removes the tree at a normal exit.
 */
#include "fuzz/FuzzScratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

[[noreturn]] void Unusable(const std::string& what) {
    std::fprintf(stderr, "fuzz scratch: %s\n", what.c_str());
    std::abort();
}

}  // namespace

FuzzScratch& FuzzScratch::Instance() {
    static FuzzScratch scratch;
    return scratch;
}

FuzzScratch::FuzzScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-fuzz-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so on success the string holds the real
    // name.
    if (mkdtemp(pattern.data()) == nullptr) Unusable("cannot create " + pattern);
    directory = pattern;
}

FuzzScratch::~FuzzScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
}

std::string FuzzScratch::Path(const std::string& name) const { return directory + "/" + name; }

std::string FuzzScratch::Write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
    const std::string path = Path(name);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffer, so the check after it covers a failed open, write or flush.
    file.close();
    if (!file) Unusable("cannot write " + path);
    return path;
}
