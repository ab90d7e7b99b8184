// process_record over input-device lists of 10, 1,000 and 100,000 records (the records of a
// desktop's list, repeated), read from real files, against one pass of std::getline over the
// same file. Both open the file; the time per record shows whether the growth is linear.

#include <benchmark/benchmark.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "ComparisonReporter.h"
#include "Registration.h"
#include "ScratchDirectory.h"
#include "keyboard/KeyboardDiscovery.h"

namespace {

ScratchDirectory& Scratch() {
    static ScratchDirectory directory("discovery");
    return directory;
}

// The fixture's records, each ending with its blank line.
std::string FixtureRecords() {
    std::ifstream fixture(KESTRIN_TEST_FIXTURES "/discovery/desktop-usb-keyboard.devices");
    std::ostringstream text;
    text << fixture.rdbuf();
    std::string records = text.str();
    if (records.empty() || records.back() != '\n') records += '\n';
    if (records.size() < 2 || records[records.size() - 2] != '\n') records += '\n';
    return records;
}

// A list of exactly count records: as many whole copies of the fixture as fit, then records of it.
std::string DeviceList(long count) {
    const std::string fixture = FixtureRecords();
    std::string list;
    long written = 0;
    for (std::size_t start = 0; written < count; ++written) {
        const std::size_t end = fixture.find("\n\n", start) + 2;
        list.append(fixture, start, end - start);
        start = end < fixture.size() ? end : 0;
    }
    return list;
}

std::string WriteDeviceList(long count) {
    const std::string path = Scratch().File(std::to_string(count) + ".devices");
    std::ofstream(path, std::ios::binary) << DeviceList(count);
    return path;
}

void ProcessRecords(benchmark::State& state, const std::string& path, long records) {
    for (auto _ : state) {
        // As discovery opens it: the first line is skipped, the rest is read record by record.
        std::ifstream list(path);
        list.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        benchmark::DoNotOptimize(process_record(list, 'I'));
    }
    state.SetItemsProcessed(state.iterations() * records);
}

void ReadLines(benchmark::State& state, const std::string& path, long records) {
    for (auto _ : state) {
        std::ifstream list(path);
        std::size_t characters = 0;
        for (std::string line; std::getline(list, line);) characters += line.size();
        benchmark::DoNotOptimize(characters);
    }
    state.SetItemsProcessed(state.iterations() * records);
}

const Registration registration{[] {
    for (const long records : {10L, 1000L, 100000L}) {
        const std::string path = WriteDeviceList(records);
        const std::string figure = "discovery/process_record/" + std::to_string(records);
        const std::string baseline = "discovery/getline/" + std::to_string(records);
        benchmark::RegisterBenchmark(figure.c_str(), ProcessRecords, path, records)->UseRealTime();
        benchmark::RegisterBenchmark(baseline.c_str(), ReadLines, path, records)->UseRealTime();
        ComparisonReporter::Compare({figure, baseline, 3, ""});
    }
}};

}  // namespace
