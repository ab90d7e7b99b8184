#pragma once
#include "keyboard/tests/KeyboardTest.h"

// Shows an on-screen keyboard whose keys go down as the real keys are pressed, and passes
// when every key was pressed before the check.
class FullKeyTest : public KeyboardTest<FullKeyTest> {
public:
    FullKeyTest() = default;
    explicit FullKeyTest(kbDevice* device);
    FullKeyTest(const FullKeyTest&) = default;
    FullKeyTest& operator=(FullKeyTest&&) = default;

    const char* GetRealClassName() const override { return "FullKeyTest"; }
    XmlObject GetXmlElement() const override;
    bool DoRun(const XmlObject& request) override;

    // The time from a screen's opening to its check, 120 seconds; tests shorten it. Returns
    // the time it replaces.
    static int SetScreenSeconds(int seconds);
};
