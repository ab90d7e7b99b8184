#pragma once
#include "keyboard/tests/KeyboardTest.h"

// Shows every key event in a full-screen window until the user passes or fails the keyboard.
class KeypressTest : public KeyboardTest<KeypressTest> {
public:
    KeypressTest() = default;
    explicit KeypressTest(kbDevice* device);
    KeypressTest(const KeypressTest&) = default;
    KeypressTest& operator=(KeypressTest&&) = default;

    const char* GetRealClassName() const override { return "KeypressTest"; }
    bool LocksDevice() override { return true; }
    bool DoRun(const XmlObject& request) override;
};
