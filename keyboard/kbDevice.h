/*
 * Declares the keyboard device as a set of plain public fields that its creator fills in after
 * construction. DoID later reads them to build the description and decide on the tests.
 */
#pragma once
#include <cstdint>
#include <string>

#include "framework/Device.h"

class Test;

// The keyboard: its properties, the console through which its LEDs are reached, and whether
// its tests are offered.
class kbDevice : public Device {
public:
    kbDevice();
    explicit kbDevice(const std::string& name);
    kbDevice(const kbDevice& other);
    // Declaring the move assignment removes the copy assignment, so a named device can only be
    // assigned with std::move.
    kbDevice& operator=(kbDevice&&) = default;

    void ReadAndWrite(ptstream& s, direction d, unsigned version) override;
    void CopyFromPointer(const Persistent* other) override;
    const char* GetRealClassName() const override { return "kbDevice"; }
    // Goes through the copy constructor, so type, speed, consolePath and attachTests start out at
    // their defaults in the copy.
    Persistent* CreateCopy() const override { return new kbDevice(*this); }
    const char* GetClassName() const override;
    void DoID(XmlObject& element, bool catalogOnly) override;
    virtual void OsAddTests(XmlObject& element, Test* test);

    void AddExtraProperties(XmlObject& element);

    std::string portAddress;
    std::string irq;
    std::string vendor;
    std::string deviceName;
    std::string type;
    std::string speed;
    std::string delay;
    std::string reserved1;
    std::string reserved2;
    std::string reserved3;
    // Vendor and device name are shown only when this is exactly 1.
    std::int32_t vendorInfo = 0;
    std::int32_t reservedInt1 = 0;
    bool attachTests = false;
    std::string consolePath;
    std::int32_t reservedInt2 = 0;
};
