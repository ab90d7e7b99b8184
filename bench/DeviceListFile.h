#pragma once
// Input-device lists of a given number of records (a desktop fixture's records, repeated),
// written as files for discovery to read.

#include <filesystem>
#include <string>

class DeviceListFile {
public:
    // The list of exactly records records.
    static std::string Text(long records);
    // Writes it to path and returns path.
    static std::filesystem::path Write(const std::filesystem::path& path, long records);
};
