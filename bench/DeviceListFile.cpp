/*
 * Builds lists of any length by cycling through the fixture's records, so the size varies while
 * the kind of content stays the same.
 */
#include "DeviceListFile.h"

#include <fstream>
#include <stdexcept>

#include "support/FileText.h"

namespace {

// The fixture's records, each ending with its blank line.
std::string FixtureRecords() {
    std::string records = FileText(KESTRIN_TEST_FIXTURES "/machines/desktop-usb-keyboard/devices");
    if (records.empty()) throw std::runtime_error("the machine desktop-usb-keyboard has no device list");
    if (records.empty() || records.back() != '\n') records += '\n';
    // Text finds a record's end by its blank line, so the last record needs one too.
    if (records.size() < 2 || records[records.size() - 2] != '\n') records += '\n';
    return records;
}

}  // namespace

std::string DeviceListFile::Text(long records) {
    const std::string fixture = FixtureRecords();
    std::string list;
    for (std::size_t start = 0; records > 0; --records) {
        const std::size_t end = fixture.find("\n\n", start) + 2;
        list.append(fixture, start, end - start);
        // Starts over after the last record: seven records from a fixture of three come out as 1 2
        // 3 1 2 3 1.
        start = end < fixture.size() ? end : 0;
    }
    return list;
}

std::filesystem::path DeviceListFile::Write(const std::filesystem::path& path, long records) {
    std::ofstream(path, std::ios::binary) << Text(records);
    return path;
}
