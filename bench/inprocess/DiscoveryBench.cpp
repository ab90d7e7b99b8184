// process_record over input-device lists of 10, 1,000 and 100,000 records, read from real
// files, against the least that reads them: 64 KiB reads and a scan for the line ends (the
// floor), and one pass of std::getline as a peer. All open the file; the ratio staying put as the
// list grows shows that the growth is linear.

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "DeviceListFile.h"
#include "Keep.h"
#include "Registration.h"
#include "support/ScratchDirectory.h"
#include "keyboard/KeyboardDiscovery.h"

namespace {

ScratchDirectory& Scratch() {
    static ScratchDirectory directory("discovery");
    return directory;
}

const Registration registration{[] {
    for (const long records : {10L, 1000L, 100000L}) {
        const std::string path = DeviceListFile::Write(Scratch().Path() / (std::to_string(records) + ".devices"), records);
        const auto processRecords = [path] {
            // As discovery opens it: the first line is skipped, the rest is read record by record.
            std::ifstream list(path);
            list.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
            Keep(process_record(list, 'I'));
        };
        const auto scanLines = [path] {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            static char buffer[64 * 1024];
            std::size_t lines = 0;
            for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
                for (const char* at = buffer; (at = static_cast<const char*>(std::memchr(at, '\n', buffer + got - at)));
                     ++at)
                    ++lines;
            }
            close(fd);
            Keep(lines);
        };
        const auto readLines = [path] {
            std::ifstream list(path);
            std::size_t characters = 0;
            for (std::string line; std::getline(list, line);) characters += line.size();
            Keep(characters);
        };
        Registration::Compare({"discovery: process_record, " + std::to_string(records) + " records",
                               {"process_record", processRecords, {}, ""},
                               {{"64 KiB reads, line scan", scanLines, {}, ""}, {"getline pass", readLines, {}, ""}},
                               2, "", 0});
    }
}};

}  // namespace
