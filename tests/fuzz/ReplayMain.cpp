// Runs a fuzz harness over every file of the directories given, in name order, without
// libFuzzer: the committed corpus and the inputs of past crashes in every build. A harness
// ends the process on a failure; a directory that cannot be read, or nothing to replay,
// fails too.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool AddFiles(const std::filesystem::path& directory, std::vector<std::filesystem::path>& files) {
    std::error_code error;
    std::filesystem::directory_iterator entries(directory, error);
    if (error) {
        std::fprintf(stderr, "cannot read %s: %s\n", directory.c_str(), error.message().c_str());
        return false;
    }
    for (const auto& entry : entries)
        if (entry.is_regular_file()) files.push_back(entry.path());
    return true;
}

std::vector<std::uint8_t> Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i)
        if (!AddFiles(argv[i], files)) return 2;
    if (files.empty()) {
        std::fprintf(stderr, "nothing to replay\n");
        return 2;
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // Named before it runs, so that the input of a crash is the last name printed.
        std::fprintf(stderr, "%s\n", file.c_str());
        const std::vector<std::uint8_t> input = Contents(file);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::fprintf(stderr, "replayed %zu inputs\n", files.size());
    return 0;
}
