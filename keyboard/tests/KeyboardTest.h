#pragma once
#include "common/CopyFromPointer.h"
#include "framework/Test.h"
#include "keyboard/kbDevice.h"

/// The shape every keyboard test class shares: a test of a keyboard device, copied as its own
/// most derived class.
template <class Derived>
class KeyboardTest : public Test {
public:
    KeyboardTest() = default;
    KeyboardTest(const char* name, kbDevice* device) : Test(name, device) {}
    KeyboardTest(const KeyboardTest&) = default;
    KeyboardTest& operator=(KeyboardTest&&) = default;

    void CopyFromPointer(const Persistent* other) override {
        CopyFromPointerAs(static_cast<Derived&>(*this), other);
    }
    Persistent* CreateCopy() const override { return new Derived(static_cast<const Derived&>(*this)); }
};
