// The state file's bytes are the same on every architecture: a component saved here gives
// exactly the committed file (written by the 64-bit x86 build), and that file restores here
// to the same component. Run by the 32-bit build too, this is what lets a state file move
// between the two.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#include "component/StateFile.h"
#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/LEDTest.h"
#include "keyboard/tests/kbCollapseTest.h"
#include "support/FileText.h"

namespace {

const std::filesystem::path committed = std::filesystem::path(KESTRIN_TEST_FIXTURES) / "state" / "keyboard.state";

// Numbers whose four bytes all differ, negative ones, the extremes; a text with multi-byte
// characters, so that lengths count bytes.
std::unique_ptr<kbTestComponent> Component() {
    auto component = std::make_unique<kbTestComponent>();
    component->componentName = "libkestrin.so";
    auto* device = new kbDevice();
    device->name = "keyboard0";
    device->caption = "Keyboard";
    device->description = "Tastatur \xc3\x84\xc3\x96\xc3\x9c \xe2\x80\x93 USB";
    device->locked = true;
    device->portAddress = "0x60";
    device->irq = "1";
    device->vendor = "Acme";
    device->deviceName = "K-100";
    device->vendorInfo = 0x01020304;
    device->reservedInt1 = -2;
    device->attachTests = true;
    device->consolePath = "/dev/console";
    device->reservedInt2 = INT_MIN;
    device->AddInterface("usb", "USB", "bus", Child);
    auto* led = new LEDTest(device);
    led->loop = 3;
    led->retries = 5;
    led->currentTry = INT_MAX;
    led->state = "passed";
    led->percentComplete = 100;
    led->cpu = 1;
    device->AddTest(led);
    device->AddTest(new kbCollapseTest(device));
    component->devices.insert(device);
    return component;
}

class StateFileLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = std::filesystem::temp_directory_path() / ("kestrin-layout-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::filesystem::path directory;
};

}  // namespace

TEST_F(StateFileLayoutTest, SavingGivesTheCommittedBytes) {
    const std::filesystem::path path = directory / "kestrin.state";
    ASSERT_TRUE(StateFile::Save(*Component(), path));
    const std::string expected = FileText(committed);
    ASSERT_FALSE(expected.empty()) << committed;
    EXPECT_EQ(FileText(path), expected);
}

TEST_F(StateFileLayoutTest, TheCommittedFileRestoresEveryField) {
    const std::unique_ptr<TestComponent> restored(StateFile::Restore(committed));
    ASSERT_NE(restored, nullptr);
    const auto original = Component();
    EXPECT_EQ(restored->componentName, original->componentName);
    ASSERT_EQ(restored->devices.size(), 1u);
    const auto* device = dynamic_cast<const kbDevice*>(*restored->devices.begin());
    const auto* expected = static_cast<const kbDevice*>(*original->devices.begin());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->description, expected->description);
    EXPECT_TRUE(device->locked);
    EXPECT_EQ(device->vendorInfo, 0x01020304);
    EXPECT_EQ(device->reservedInt1, -2);
    EXPECT_EQ(device->reservedInt2, INT_MIN);
    ASSERT_EQ(device->interfaces.size(), 1u);
    EXPECT_EQ(device->interfaces[0].role, Child);
    ASSERT_EQ(device->tests.size(), 2u);
    const auto* led = dynamic_cast<const LEDTest*>(device->tests[0]);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->device, device);
    EXPECT_EQ(led->currentTry, INT_MAX);
    EXPECT_EQ(led->GetXmlString(), expected->tests[0]->GetXmlString());
    EXPECT_NE(dynamic_cast<const kbCollapseTest*>(device->tests[1]), nullptr);
}
