/*
 * Saves, copies and describes the keyboard device. DoID turns the stored fields into XML
 * properties and attaches the LED and keypress tests, while ReadAndWrite moves the same fields to
 * or from a stream. Empty or unset fields decide which properties are left out.
 */
#include "keyboard/kbDevice.h"

#include "common/ClassRegistrar.h"
#include "common/CopyFromPointer.h"
#include "common/Persist.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "keyboard/kbxml.h"
#include "keyboard/tests/KeypressTest.h"
#include "keyboard/tests/LEDTest.h"

static ClassRegistrar<kbDevice> kbDeviceClassRegistrar;

kbDevice::kbDevice() = default;

kbDevice::kbDevice(const std::string& name) : Device(name, true) {}

// Of the keyboard's own members a copy keeps only the port address.
kbDevice::kbDevice(const kbDevice& other) : Device(other), portAddress(other.portAddress) {}

void kbDevice::ReadAndWrite(ptstream& s, direction d, unsigned) {
    Device::ReadAndWrite(s, d, 0);
    // One list serves both directions, so its order is the stream layout. Moving, adding or
    // dropping a field, even a reserved one, makes data saved earlier unreadable.
    Transfer(s, d, portAddress, irq, vendor, deviceName, type, speed, delay, reserved1, reserved2, reserved3,
             vendorInfo, reservedInt1, attachTests, consolePath, reservedInt2);
}

void kbDevice::CopyFromPointer(const Persistent* other) { CopyFromPointerAs(*this, other); }

const char* kbDevice::GetClassName() const { return kbxml::kbDevice; }

void kbDevice::DoID(XmlObject& element, bool catalogOnly) {
    caption = Translate("Keyboard");
    element.SetAttribute(xmldef::category, Translate("Input Devices") + "|" + caption);
    if (catalogOnly) {
        element.SetAttribute(xmldef::caption, caption);
        element.SetAttribute(xmldef::description, caption);
    }
    // The port address decides for both properties: an IRQ without an address is not shown.
    if (!portAddress.empty()) {
        element.AddProperty(kbxml::portAddress, Translate("Port Address"), portAddress, 1);
        element.AddProperty("IRQ", "IRQ", irq, 1);
    }
    AddExtraProperties(element);
    // A catalog lists the tests even for a device whose attachTests is false.
    if (catalogOnly || attachTests) {
        AddTestAndId(new LEDTest(this), element);
        Test* keypress = new KeypressTest(this);
        AddTestAndId(keypress, element);
        OsAddTests(element, keypress);
    }
}

// Does nothing here; an override can add tests and is given the keypress test already attached.
void kbDevice::OsAddTests(XmlObject&, Test*) {}

void kbDevice::AddExtraProperties(XmlObject& element) {
    const auto add = [&](const char* entry, const std::string& value) {
        // The untranslated text serves as the property's key, so the key stays the same in every
        // language.
        element.AddProperty(entry, Translate(entry), value, 0);
    };
    if (vendorInfo == 1) {
        add(TranslatableText("Vendor"), vendor);
        add(TranslatableText("Device"), deviceName);
    }
    if (!type.empty()) add(TranslatableText("Type"), type);
    // Speed and delay are added even when empty, unlike the type.
    add(TranslatableText("Speed"), speed);
    add(TranslatableText("Delay"), delay);
}
