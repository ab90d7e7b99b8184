#pragma once
// The input devices the kernel lists in /proc/bus/input/devices: one block per device, blocks
// separated by blank lines, with lines such as
//   I: Bus=0011 Vendor=0001 Product=0001 Version=ab41
//   N: Name="AT Translated Set 2 keyboard"
//   H: Handlers=sysrq kbd event0 leds
// Each device keeps its identity (I:) fields and its single-valued lines (N:, P:, S:, U:, H:)
// as (key, value) pairs in the order listed, keys in lower case ("bus", "name", "handlers").
// Capability bitmaps (B:) are left out.

#include <istream>
#include <string>
#include <utility>
#include <vector>

class InputDeviceList {
public:
    using Device = std::vector<std::pair<std::string, std::string>>;

    explicit InputDeviceList(std::istream& listing);
    // This machine's devices; none when the kernel offers no listing.
    static InputDeviceList FromSystem();

    const std::vector<Device>& Devices() const { return devices; }

private:
    std::vector<Device> devices;
    void AddLine(const std::string& line);
};
