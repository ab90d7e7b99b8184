#pragma once
// A directory of this process's own under the temporary directory (TMPDIR), removed with
// everything in it when the object goes.

#include <filesystem>
#include <string>

class ScratchDirectory {
public:
    explicit ScratchDirectory(const std::string& purpose);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    std::filesystem::path File(const std::string& name) const { return path / name; }

private:
    std::filesystem::path path;
};
