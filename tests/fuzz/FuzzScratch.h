#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A directory of the process's own under the temporary directory, for the files a fuzz
// harness hands to the code under test. It goes, with all it holds, when the process ends.
class FuzzScratch {
public:
    static FuzzScratch& Instance();

    std::string Path(const std::string& name) const;
    // Replaces the file name with the size bytes of data and returns its path; a file that
    // cannot be written ends the process (the harness could not do its work).
    std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size) const;

    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

private:
    FuzzScratch();
    ~FuzzScratch();

    std::string directory;
};
