/*
 * Checks how a listing of input devices becomes a list of devices, each an ordered run of key and
 * value pairs. Three tests feed literal text through Parse to the stream constructor; the last
 * lets FromSystem find its input through an environment variable.
 */
#include "common/InputDeviceList.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "support/ScopedEnvironmentVariable.h"

namespace {

using Device = InputDeviceList::Device;

// The stream ends with this function, so the constructor must have read all it needs by then.
InputDeviceList Parse(const std::string& listing) {
    std::istringstream in(listing);
    return InputDeviceList(in);
}

TEST(InputDeviceList, KeepsIdentityAndNamedLinesOfEachBlock) {
    const InputDeviceList list = Parse(
        "I: Bus=0011 Vendor=0001 Product=0001 Version=ab41\n"
        "N: Name=\"AT Translated Set 2 keyboard\"\n"
        "P: Phys=isa0060/serio0/input0\n"
        "S: Sysfs=/devices/platform/i8042/serio0/input/input0\n"
        "U: Uniq=\n"
        "H: Handlers=sysrq kbd event0 leds \n"
        "B: PROP=0\n"
        "B: EV=120013\n"
        "\n"
        "I: Bus=0003 Vendor=046d Product=c31c Version=0110\n"
        "N: Name=\"Logitech <USB> Keyboard & \"Numpad\"\"\n"
        "H: Handlers=kbd event3\n");
    // Pairs are compared in listing order. Only the outer quotes of a name go, so those around
    // Numpad stay; the blank after leds is kept, and an empty Uniq gives a pair while the B lines
    // give none.
    const std::vector<Device> expected = {
        {{"bus", "0011"}, {"vendor", "0001"}, {"product", "0001"}, {"version", "ab41"},
         {"name", "AT Translated Set 2 keyboard"}, {"phys", "isa0060/serio0/input0"},
         {"sysfs", "/devices/platform/i8042/serio0/input/input0"}, {"uniq", ""},
         {"handlers", "sysrq kbd event0 leds "}},
        {{"bus", "0003"}, {"vendor", "046d"}, {"product", "c31c"}, {"version", "0110"},
         {"name", "Logitech <USB> Keyboard & \"Numpad\""}, {"handlers", "kbd event3"}}};
    EXPECT_EQ(list.Devices(), expected);
}

TEST(InputDeviceList, IgnoresLinesItDoesNotKnow) {
    // N:Name lacks the blank after the colon and H: nothing lacks Handlers=. Neither these nor the
    // runs of empty lines may add a pair or an empty device.
    const InputDeviceList list = Parse("\n\nX: Foo=bar\nN:Name=\"no space\"\nH: nothing\nN: Name=\"kbd\"\n\n\n");
    const std::vector<Device> expected = {{{"name", "kbd"}}};
    EXPECT_EQ(list.Devices(), expected);
}

TEST(InputDeviceList, EmptyListingHasNoDevices) { EXPECT_TRUE(Parse("").Devices().empty()); }

// The console simulation linked into the unit tests serves a fixture as the kernel's list.
TEST(InputDeviceList, FromSystemReadsTheKernelsListAsTheSimulationServesIt) {
    const ScopedEnvironmentVariable listing("KESTRIN_SIM_INPUT_DEVICES",
                                            KESTRIN_TEST_FIXTURES "/discovery/two-usb-keyboards.devices");
    const InputDeviceList list = InputDeviceList::FromSystem();
    // Calling front() on an empty vector is undefined, so a failure here must end the test.
    ASSERT_FALSE(list.Devices().empty());
    const Device& first = list.Devices().front();
    EXPECT_EQ(first.front(), (std::pair<std::string, std::string>{"bus", "0019"}));
    EXPECT_NE(std::find(first.begin(), first.end(), std::pair<std::string, std::string>{"name", "Power Button"}),
              first.end());
}

}  // namespace
