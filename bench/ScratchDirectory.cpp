/*
 * Names the directory by purpose and process id, so that concurrent runs do not share one.
 */
#include "ScratchDirectory.h"

#include <unistd.h>

ScratchDirectory::ScratchDirectory(const std::string& purpose)
    : path(std::filesystem::temp_directory_path() / ("kestrin-bench-" + purpose + "-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
}

ScratchDirectory::~ScratchDirectory() {
    // Keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
