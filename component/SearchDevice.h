#pragma once
#include "framework/Device.h"

// A device used only as the key of a name look-up; its name is taken as given.
class SearchDevice : public Device {
public:
    SearchDevice() = default;
    explicit SearchDevice(const std::string& name) : Device(name, false) {}
    SearchDevice(const SearchDevice& other) = default;
    SearchDevice& operator=(SearchDevice&&) = default;

    void ReadAndWrite(ptstream&, direction, unsigned) override {}
    void CopyFromPointer(const Persistent* other) override;
    const char* GetRealClassName() const override { return "SearchDevice"; }
    Persistent* CreateCopy() const override { return new SearchDevice(*this); }
    void DoID(XmlObject&, bool) override {}
};
