// The state file of 1,000 keyboards with their six tests each, saved and restored through real
// files, against writing the same number of bytes with one write and reading them with one
// read. The save syncs the file (and its directory) before it replaces the previous one; it is
// timed with that and, through SyncSwitch, without it, against a write with one fsync and one
// without.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ComparisonReporter.h"
#include "Registration.h"
#include "ScratchDirectory.h"
#include "SyncSwitch.h"
#include "component/StateFile.h"
#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/FullKeyTest.h"
#include "keyboard/tests/KeypressTest.h"
#include "keyboard/tests/LEDTest.h"
#include "keyboard/tests/ProgrammableKeysTest.h"
#include "keyboard/tests/SingleKeyTest.h"
#include "keyboard/tests/kbCollapseTest.h"

namespace {

constexpr int deviceCount = 1000;

ScratchDirectory& Scratch() {
    static ScratchDirectory directory("state");
    return directory;
}

std::unique_ptr<kbTestComponent> ThousandKeyboards() {
    auto component = std::make_unique<kbTestComponent>();
    component->componentName = "libkestrin.so";
    for (int i = 0; i < deviceCount; ++i) {
        auto* device = new kbDevice();
        device->name = "keyboard" + std::to_string(i);
        device->caption = "Keyboard";
        device->description = "USB Keyboard";
        device->type = "USB Keyboard";
        device->speed = "30.0rps";
        device->delay = "250ms";
        device->consolePath = "/dev/console";
        device->attachTests = true;
        device->AddTest(new LEDTest(device));
        device->AddTest(new KeypressTest(device));
        device->AddTest(new FullKeyTest(device));
        device->AddTest(new ProgrammableKeysTest(device));
        device->AddTest(new SingleKeyTest(device));
        device->AddTest(new kbCollapseTest(device));
        component->devices.insert(device);
    }
    return component;
}

const kbTestComponent& Component() {
    static const std::unique_ptr<kbTestComponent> component = ThousandKeyboards();
    return *component;
}

std::string SavedFile() {
    static const std::string path = [] {
        const std::string saved = Scratch().File("saved.state");
        StateFile::Save(Component(), saved);
        return saved;
    }();
    return path;
}

void Save(benchmark::State& state, bool sync) {
    const SyncSwitch syncing(sync);
    const std::string path = Scratch().File("save.state");
    for (auto _ : state)
        if (!StateFile::Save(Component(), path)) state.SkipWithError("the state file was not saved");
}

void Restore(benchmark::State& state) {
    const std::string path = SavedFile();
    for (auto _ : state) {
        std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
        if (!restored) state.SkipWithError("the state file was not restored");
        // Freeing a thousand devices is not part of reading them.
        state.PauseTiming();
        restored.reset();
        state.ResumeTiming();
    }
}

void WriteBytes(benchmark::State& state, bool sync) {
    const std::vector<char> bytes(std::filesystem::file_size(SavedFile()), 's');
    const std::string path = Scratch().File("bytes");
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        if (!written || (sync && fsync(fd) != 0)) state.SkipWithError("the bytes were not written");
        close(fd);
    }
}

void ReadBytes(benchmark::State& state) {
    const std::string path = SavedFile();
    std::vector<char> bytes(std::filesystem::file_size(path));
    for (auto _ : state) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("the bytes were not read");
        close(fd);
    }
}

const Registration registration{[] {
    benchmark::RegisterBenchmark("statefile/save", Save, true)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("statefile/save_without_fsync", Save, false)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("statefile/restore", Restore)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bytes/write_fsync", WriteBytes, true)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bytes/write", WriteBytes, false)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bytes/read", ReadBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
    ComparisonReporter::Compare({"statefile/save", "bytes/write_fsync", 3, ""});
    ComparisonReporter::Compare({"statefile/save_without_fsync", "bytes/write", 3, ""});
    ComparisonReporter::Compare({"statefile/restore", "bytes/read", 3, ""});
}};

}  // namespace
