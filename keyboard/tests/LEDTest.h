#pragma once
#include "keyboard/tests/KeyboardTest.h"

// Lights the keyboard LEDs through the console and asks whether all are on; in a Super LED
// run blinks them until the user has said which device is blinking.
class LEDTest : public KeyboardTest<LEDTest> {
public:
    LEDTest() = default;
    explicit LEDTest(kbDevice* device);
    LEDTest(const LEDTest&) = default;
    LEDTest& operator=(LEDTest&&) = default;

    const char* GetRealClassName() const override { return "LEDTest"; }
    bool LocksDevice() override { return true; }
    XmlObject GetXmlElement() const override;
    bool DoRun(const XmlObject& request) override;
};
