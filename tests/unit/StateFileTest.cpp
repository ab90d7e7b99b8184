// The component written to a real state file and read back.

#include "component/StateFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "common/DebugOutput.h"
#include "common/iptstream.h"
#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "support/CapturedStream.h"
#include "support/FileText.h"
#include "support/SampleClasses.h"

namespace {

// Gives the saved component a callback that is not null, so that a null one after the restore
// shows that it was not stored.
char* Ignore(const char*) { return nullptr; }

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed when the statement ends and can
    // be read at once. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class StateFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number and the test's name keep test processes that run at the same time out
        // of each other's files.
        directory = std::filesystem::temp_directory_path() /
                    ("kestrin-state-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(directory);
        path = directory / "kestrin.state";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    // A component as identification and a few runs leave it, devices added out of order.
    static std::unique_ptr<kbTestComponent> Populated() {
        auto component = std::make_unique<kbTestComponent>();
        component->componentName = "libkestrin.so";
        component->SetEventCallback(&Ignore);
        // As plain text "keyboard10" sorts before "keyboard2"; the restored order has to follow
        // the number, so these names tell the two orders apart.
        for (const char* name : {"keyboard10", "keyboard2", "keyboard0"}) {
            auto* device = new kbDevice();
            device->name = name;
            device->caption = "Keyboard";
            device->description = std::string("USB Keyboard ") + name;
            // Just one of the three is locked, so a restore that gave all devices the same value
            // would fail.
            device->locked = std::string(name) == "keyboard2";
            device->portAddress = "0x60";
            device->irq = "1";
            device->vendor = "Acme";
            device->deviceName = "K-100";
            device->type = "(101- or 102-key)";
            device->speed = "30.0rps";
            device->delay = "250ms";
            device->reserved1 = "r1";
            device->reserved2 = "r2";
            device->reserved3 = "r3";
            device->vendorInfo = 1;
            device->reservedInt1 = -7;
            device->attachTests = true;
            device->consolePath = "/dev/console";
            // Four different bytes, so a wrong byte order gives another number; the -7 above does
            // the same for the sign.
            device->reservedInt2 = 0x01020304;
            device->AddInterface("usb", "USB", "bus", Sibling);
            auto* test = new SampleTest("ledTest", device);
            test->caption = "Full LED Test";
            // The numbers in this test mostly differ from each other, so two fields read in the
            // wrong order would show up.
            test->loop = 3;
            test->recordNum = 4;
            test->retries = 5;
            test->currentTry = 6;
            test->state = "failed";
            test->percentComplete = 100;
            test->operationCaption = "blinking";
            test->cpu = 2;
            test->interactive = test->fieldtest = test->romTest = true;
            test->disableUITime = 30;
            test->unavailable = "busy";
            // The error and the output below are filled only to show that a restored test comes
            // back without them.
            test->errorObject = XmlObject("<error key=\"x\"/>");
            test->output << "left over";
            device->AddTest(test);
            // Put in directly to stand for an empty place in the list; it must come back as null
            // at the same index and not be dropped.
            device->tests.push_back(nullptr);
            component->devices.insert(device);
        }
        return component;
    }

    std::filesystem::path directory;
    std::filesystem::path path;
};

}  // namespace

TEST_F(StateFileTest, EveryFieldOfEveryDeviceAndTestComesBackInNameOrder) {
    const auto saved = Populated();
    ASSERT_TRUE(StateFile::Save(*saved, path));
    std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored->GetRealClassName(), "kbTestComponent");
    EXPECT_EQ(restored->componentName, "libkestrin.so");
    // A function's address means nothing in another process, so the restored component has to be
    // given a callback again.
    EXPECT_EQ(restored->GetEventCallback(), nullptr);
    EXPECT_FALSE(restored->inCatalog);
    std::vector<std::string> names;
    for (Device* device : restored->devices) names.push_back(device->name);
    EXPECT_EQ(names, (std::vector<std::string>{"keyboard0", "keyboard2", "keyboard10"}));
    for (Device* device : restored->devices) {
        const auto* kb = dynamic_cast<kbDevice*>(device);
        ASSERT_NE(kb, nullptr);
        // The original is looked up by name because position says nothing about how the two sets
        // correspond. Its type is known, while that of the restored device is checked first.
        const auto* original = static_cast<kbDevice*>(saved->FindDevice(kb->name));
        EXPECT_EQ(kb->locked, original->locked.load());
        EXPECT_EQ(kb->caption, original->caption);
        EXPECT_EQ(kb->description, original->description);
        // Pointers to members let one loop compare all these text fields; a new text field of the
        // device has to be added to the list.
        for (auto member : {&kbDevice::portAddress, &kbDevice::irq, &kbDevice::vendor, &kbDevice::deviceName,
                            &kbDevice::type, &kbDevice::speed, &kbDevice::delay, &kbDevice::reserved1,
                            &kbDevice::reserved2, &kbDevice::reserved3, &kbDevice::consolePath})
            EXPECT_EQ(kb->*member, original->*member);
        EXPECT_EQ(kb->vendorInfo, 1);
        EXPECT_EQ(kb->reservedInt1, -7);
        EXPECT_EQ(kb->reservedInt2, 0x01020304);
        EXPECT_TRUE(kb->attachTests);
        ASSERT_EQ(kb->interfaces.size(), 1u);
        EXPECT_EQ(kb->interfaces[0].role, Sibling);
        ASSERT_EQ(kb->tests.size(), 2u);
        EXPECT_EQ(kb->tests[1], nullptr);
        const auto* test = dynamic_cast<const SampleTest*>(kb->tests[0]);
        ASSERT_NE(test, nullptr);
        // The back reference must lead to the device built by this restore, not to a second copy
        // of it.
        EXPECT_EQ(test->device, kb) << "the test refers to its own restored device";
        EXPECT_EQ(test->GetXmlString(), original->tests[0]->GetXmlString());
        EXPECT_EQ(test->loop, 3);
        EXPECT_EQ(test->recordNum, 4);
        EXPECT_EQ(test->retries, 5);
        EXPECT_EQ(test->currentTry, 6);
        EXPECT_EQ(test->state, "failed");
        EXPECT_EQ(test->percentComplete, 100);
        EXPECT_EQ(test->operationCaption, "blinking");
        EXPECT_EQ(test->cpu, 2);
        EXPECT_EQ(test->disableUITime, 30);
        EXPECT_EQ(test->errorObject.GetXmlString(), "<_/>") << "not stored";
        EXPECT_EQ(test->output.str(), "");
        EXPECT_TRUE(test->parameters.parameters.empty());
    }
}

TEST_F(StateFileTest, AnEmptyComponentRoundTrips) {
    kbTestComponent empty;
    ASSERT_TRUE(StateFile::Save(empty, path));
    std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
    ASSERT_NE(restored, nullptr);
    EXPECT_TRUE(restored->devices.empty());
}

TEST_F(StateFileTest, ADamagedFileNeverYieldsAComponentAndIsLeftAsItIs) {
    ASSERT_TRUE(StateFile::Save(*Populated(), path));
    const std::string bytes = FileText(path);
    const auto damaged = directory / "damaged.state";
    // Tries each shorter length from 0, the empty file, up to one byte less than the whole, so the
    // reader must notice an end at any point. The size check shows that the refused file was not
    // rewritten.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        WriteBytes(damaged, bytes.substr(0, length));
        EXPECT_EQ(StateFile::Restore(damaged), nullptr) << "truncated to " << length;
        EXPECT_EQ(FileText(damaged).size(), length);
    }
    // The fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string noise = bytes;
        // Two of the four positions may coincide, and a new byte may equal the old one or fall
        // inside a text. The file can therefore still be valid, which is why no null is expected
        // below.
        for (int flips = 0; flips < 4; ++flips) noise[random() % noise.size()] = static_cast<char>(random());
        WriteBytes(damaged, noise);
        delete StateFile::Restore(damaged);  // may still be a component; never a crash or a leak
    }
    std::string unknown = bytes;
    const std::size_t at = unknown.find("SampleTest");
    ASSERT_NE(at, std::string::npos);
    // The new name is as long as the old one, so the stored lengths still fit and the unknown
    // class is the sole reason for the refusal.
    unknown.replace(at, 10, "SampleTesX");
    WriteBytes(damaged, unknown);
    EXPECT_EQ(StateFile::Restore(damaged), nullptr) << "an unregistered class";
}

// The committed keyboard's file with count null entries in place of its empty diagnosis list
// (the four zero bytes before the port address).
std::string WithNullDiagnoses(std::int32_t count) {
    std::string bytes = FileText(std::filesystem::path(KESTRIN_TEST_FIXTURES) / "state" / "keyboard.state");
    // The length is given because the text contains zero bytes: 4 for the empty list's count, 4
    // for the length of the port address, lowest byte first, and its 4 characters. The literal is
    // split so that the "0" of "0x60" is not read as part of the octal escape before it.
    const std::string noDiagnoses("\0\0\0\0\4\0\0\0" "0x60", 12);
    const std::size_t at = bytes.find(noDiagnoses);
    // The pattern must occur exactly once, or the wrong place could be changed. An empty text
    // tells the caller that the committed file no longer fits.
    if (at == std::string::npos || bytes.find(noDiagnoses, at + 1) != std::string::npos) return "";
    std::string entries(4, '\0');
    // Writes the count lowest byte first: 3 becomes 03 00 00 00. One zero byte for each null entry
    // follows, so for 3 entries 7 bytes replace the old 4.
    for (int byte = 0; byte < 4; ++byte) entries[byte] = static_cast<char>(count >> (8 * byte));
    entries.append(static_cast<std::size_t>(count), '\0');
    return bytes.replace(at, 4, entries);
}

TEST_F(StateFileTest, AFloodOfNullEntriesIsRefusedAsAReadError) {
    const std::string few = WithNullDiagnoses(3);
    ASSERT_FALSE(few.empty()) << "the committed file no longer has its empty diagnosis list";
    WriteBytes(path, few);
    std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
    ASSERT_NE(restored, nullptr) << "a few null entries are a valid file";
    ASSERT_EQ(restored->devices.size(), 1u);
    EXPECT_EQ((*restored->devices.begin())->diagnoses, std::vector<Diagnosis*>(3, nullptr));

    // 4 << 20 is 4,194,304 entries in about four megabytes. The count matches the data, so the
    // file is refused for the number of objects and not for a missing end.
    WriteBytes(path, WithNullDiagnoses(4 << 20));
    // The reason for the refusal is looked for in the debug text, so output is turned on and the
    // old setting put back for later tests. The capture has to begin before the restore.
    const bool debugWasOn = DebugOutputEnabled();
    EnableDebugOutput(true);
    CapturedStream debug(STDERR_FILENO);
    EXPECT_EQ(StateFile::Restore(path), nullptr);
    const std::string text = debug.Text();
    EnableDebugOutput(debugWasOn);
    EXPECT_NE(text.find("more than " + std::to_string(iptstream::maxObjects) + " objects"), std::string::npos) << text;
}

// Far more than any machine has, and still within what a restore may build.
TEST_F(StateFileTest, AThousandKeyboardsWithTheirTestsRestore) {
    kbTestComponent component;
    for (int i = 0; i < 1000; ++i) {
        auto* device = new kbDevice();
        device->name = "keyboard" + std::to_string(i);
        device->AddInterface("usb", "USB", "bus", Sibling);
        // Six tests for each of 1000 keyboards make 6000 tests besides the devices, and the limit
        // on objects must leave room for them.
        for (const char* test : {"ledTest", "keypressTest", "fullKeyTest", "programmableKeysTest", "singleKeyTest",
                                 "collapseTest"})
            device->AddTest(new SampleTest(test, device));
        component.devices.insert(device);
    }
    ASSERT_TRUE(StateFile::Save(component, path));
    std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
    ASSERT_NE(restored, nullptr);
    ASSERT_EQ(restored->devices.size(), 1000u);
    for (Device* device : restored->devices) EXPECT_EQ(device->tests.size(), 6u) << device->name;
}

TEST_F(StateFileTest, AFailedSaveKeepsThePreviousFile) {
    ASSERT_TRUE(StateFile::Save(*Populated(), path));
    const std::string before = FileText(path);
    kbTestComponent empty;
    // First a target whose directory does not exist, then one that is itself a directory: both
    // must be reported by the return value, not by an exception.
    EXPECT_FALSE(StateFile::Save(empty, directory / "missing-directory" / "kestrin.state"));
    std::filesystem::create_directory(directory / "a-directory");
    EXPECT_FALSE(StateFile::Save(empty, (directory / "a-directory").string()));
    EXPECT_EQ(FileText(path), before);
    // The two entries are the saved file and "a-directory".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 2) << "no temporary file left";
}
