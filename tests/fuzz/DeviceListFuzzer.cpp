// Any bytes as the kernel's input-device list and, in a second discovery, as the USB device
// list that is read when the input-device list is missing; the same bytes are the keyboard
// model description file both times. Discovery always creates the one keyboard device, a
// text without USB keyboard marks gives the PS/2 keyboard, and the model is the file's first
// line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Translator.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzScratch.h"
#include "keyboard/KeyboardDiscovery.h"
#include "keyboard/kbDevice.h"
#include "keyboard/kbxml.h"

namespace {

// Frees what discovery put into the set, however the check ends.
struct DiscoveredDevices {
    ~DiscoveredDevices() {
        for (Device* device : devices) delete device;
    }
    DeviceSet devices;
};

// Discovery cuts the list at its record token and joins pieces again without the token
// characters, so a mark can only appear in the text without them.
bool HasUsbKeyboardMarks(std::string text, char token) {
    std::erase(text, token);
    return text.find("Phys=usb-") != std::string::npos || text.find("Cls=03(HID") != std::string::npos;
}

std::string ExpectedModel(const std::string& text, const std::string& defaultType) {
    std::string firstLine = text.substr(0, text.find('\n')).substr(0, discoveryRecordLimit);
    return firstLine.empty() ? defaultType : firstLine;
}

void RequireKeyboard(const std::string& text, char token, const DiscoveryPaths& paths) {
    SetDiscoveryPaths(paths);
    DiscoveredDevices found;
    KeyboardId(found.devices);
    if (found.devices.size() != 1) FuzzHost::Broken("discovery creates one device", text);
    auto* keyboard = dynamic_cast<kbDevice*>(*found.devices.begin());
    if (keyboard == nullptr || keyboard->name != kbxml::keyboard) FuzzHost::Broken("the device is the keyboard", text);
    const bool ps2 = keyboard->description == Translate("PS/2 Keyboard");
    if (!ps2 && !HasUsbKeyboardMarks(text, token)) FuzzHost::Broken("a USB keyboard is found only where one is listed", text);
    const std::string defaultType = ps2 ? Translate("(101- or 102-key)IBM enhanced/compatible") : Translate("USB Keyboard");
    if (keyboard->type != ExpectedModel(text, defaultType)) FuzzHost::Broken("the model is the first line", keyboard->type);
    FuzzHost::RequireXml("device description", keyboard->ID(false));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHost::Prepare();
    const FuzzScratch& scratch = FuzzScratch::Instance();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string list = scratch.Write("devices", data, size);
    const std::string missing = scratch.Path("missing");
    RequireKeyboard(text, 'I', DiscoveryPaths{.inputDevices = list, .usbDevices = missing, .modelDescription = list});
    RequireKeyboard(text, 'T', DiscoveryPaths{.inputDevices = missing, .usbDevices = list, .modelDescription = list});
    return 0;
}
