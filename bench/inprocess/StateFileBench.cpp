// The state file of 1,000 keyboards with their six tests each, saved and restored through real
// files. Restore against Boost.Serialization reading the same object graph into the same
// classes (pointers tracked, classes created by name) from its own archive. Save against writing
// the same bytes through the same protocol (temporary file beside the target, fsync, rename,
// directory fsync), with Boost.Serialization's archive through that protocol as a peer; and the
// same without the syncs (SyncSwitch), which shows the encoding apart from the disk.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BoostStateArchive.h"
#include "Registration.h"
#include "support/FileText.h"
#include "support/ScratchDirectory.h"
#include "SyncSwitch.h"
#include "common/AtomicFile.h"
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

// Made on first use and kept until the program exits, because the registered operations hold only
// paths and still need the files when they are run later.
ScratchDirectory& Scratch() {
    static ScratchDirectory directory("state");
    return directory;
}

// Builds 1,000 devices, "keyboard0" to "keyboard999", alike except for the name, with 6,000 tests
// in all. Each test is constructed with the device it is added to, so the graph has links in both
// directions.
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

// Built once and then handed out as const, so StateFile and Boost encode the same objects. The
// registration below saves it before declaring a row, which keeps the building out of the timings.
const kbTestComponent& Component() {
    static const std::unique_ptr<kbTestComponent> component = ThousandKeyboards();
    return *component;
}

// Thrown from a timed operation, this reaches the reporter's Run, which prints the row as not
// measured and counts it as missed.
void Fail(const char* what) { throw std::runtime_error(what); }

void WriteThroughProtocol(const std::string& path, const std::string& bytes) {
    AtomicFile file(path, 0600);
    // The order matters: Commit is reached only if the file opened and the whole write succeeded,
    // so a failed write is never committed.
    if (file.Error() != 0 || file.Write(bytes.data(), bytes.size()) != 0 || file.Commit() != 0)
        Fail("the bytes were not written");
}

// Needs the state file at saved to exist already. With sync the save is held to 1.5 times the
// floor; without, the target is 0 and the row is printed for information only.
void RegisterSave(const std::string& saved, bool sync) {
    // Read once here, so the floor writes ready bytes and pays nothing for encoding.
    const std::string bytes = FileText(saved);
    const std::string boostBytes = BoostStateArchive::Save(Component());
    // Wraps an operation so that the switch lives exactly as long as one call, even one that
    // throws, and other rows keep their syncs. The cost of making the switch falls on all sides
    // alike.
    const auto withSync = [sync](auto operation) {
        return [sync, operation] {
            const SyncSwitch syncing(sync);
            operation();
        };
    };
    // All three sides save to this one path, so after the first save each replaces an existing
    // file.
    const std::string target = Scratch().Path() / "save.state";
    Registration::Compare(
        {sync ? "state-file save" : "state-file save, syncs left out",
         {"StateFile::Save", withSync([target] {
              if (!StateFile::Save(Component(), target)) Fail("the state file was not saved");
          }), {}, ""},
         {{"same bytes, same protocol", withSync([target, bytes] { WriteThroughProtocol(target, bytes); }), {}, ""},
          {"Boost.Serialization + protocol", withSync([target] {
               // Encodes inside the timed call, unlike the floor, so that this peer bears the
               // whole cost of a save as StateFile::Save does.
               WriteThroughProtocol(target, BoostStateArchive::Save(Component()));
           }), {}, ""}},
         sync ? 1.5 : 0, "", 0});
}

// A directory holding count entries beside its state file, as /var/tmp or a home directory
// does: what a save must not have to list.
std::string CrowdedTarget(const std::string& name, int count) {
    const std::filesystem::path directory = Scratch().Path() / name;
    std::filesystem::create_directories(directory);
    // Each stream is a temporary that creates an empty file and closes it at once, so no
    // descriptors pile up however large count is.
    for (int i = 0; i < count; ++i) std::ofstream(directory / ("entry-" + std::to_string(i)));
    return directory / "kestrin.state";
}

// Both sides save the same component and differ only in the directory's crowd, so the ratio shows
// what the neighbours cost. The limit is 1.1: 5.4 ms against 5 ms is 1.08 and meets it, 5.6 ms is
// 1.12 and misses.
void RegisterCrowdedSave() {
    const std::string crowded = CrowdedTarget("crowded", 20000);
    const std::string sparse = CrowdedTarget("sparse", 5);
    Registration::Compare({"state-file save beside 20,000 entries",
                           {"StateFile::Save, 20,000 entries beside", [crowded] {
                                if (!StateFile::Save(Component(), crowded)) Fail("the state file was not saved");
                            }, {}, ""},
                           {{"StateFile::Save, 5 entries beside", [sparse] {
                                 if (!StateFile::Save(Component(), sparse)) Fail("the state file was not saved");
                             }, {}, ""}},
                           1.1, "", 0});
}

const Registration registration{[] {
    const std::string saved = Scratch().Path() / "saved.state";
    // Must come before RegisterSave, which reads this file for its floor, and before the restore
    // row is run. It also builds the shared component.
    if (!StateFile::Save(Component(), saved)) Fail("the state file was not saved");
    const std::string boostSaved = Scratch().Path() / "saved.boost";
    std::ofstream(boostSaved, std::ios::binary) << BoostStateArchive::Save(Component());

    Registration::Compare({"state-file restore (1,000 keyboards)",
                           {"StateFile::Restore", [saved] {
                                // The unique_ptr frees the restored component within the timed
                                // call, so destruction counts in the figure. The Boost side does
                                // the same, which keeps the two comparable.
                                std::unique_ptr<TestComponent> restored(StateFile::Restore(saved));
                                if (!restored) Fail("the state file was not restored");
                            }, {}, ""},
                           {{"Boost.Serialization restore", [boostSaved] {
                                 std::unique_ptr<TestComponent> restored(BoostStateArchive::Restore(boostSaved));
                                 // Checks the number of devices as well, so an archive that came
                                 // back incomplete cannot pass for a fast restore.
                                 if (!restored || restored->devices.size() != deviceCount) Fail("Boost restored nothing");
                             }, {}, ""}},
                           1.0, "", 0});
    RegisterSave(saved, true);
    RegisterSave(saved, false);
    RegisterCrowdedSave();
}};

}  // namespace
