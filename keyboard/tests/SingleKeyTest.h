/*
 * Declares a keyboard test on the shared base template, with one constructor that takes the device
 * and one that takes nothing.
 */
#pragma once
#include "keyboard/tests/DeclaredKeyboardTest.h"

// One key press.
class SingleKeyTest : public DeclaredKeyboardTest<SingleKeyTest> {
public:
    SingleKeyTest() = default;
    explicit SingleKeyTest(kbDevice* device);
    SingleKeyTest(const SingleKeyTest&) = default;
    SingleKeyTest& operator=(SingleKeyTest&&) = default;

    const char* GetRealClassName() const override { return "SingleKeyTest"; }
};
