/*
 * Forms a keyboard test by passing the class to its own base template; copy assignment is
 * implicitly deleted because a move assignment is declared.
 */
#pragma once
#include "keyboard/tests/DeclaredKeyboardTest.h"

// The keyboard's programmable keys.
class ProgrammableKeysTest : public DeclaredKeyboardTest<ProgrammableKeysTest> {
public:
    ProgrammableKeysTest() = default;
    explicit ProgrammableKeysTest(kbDevice* device);
    ProgrammableKeysTest(const ProgrammableKeysTest&) = default;
    ProgrammableKeysTest& operator=(ProgrammableKeysTest&&) = default;

    const char* GetRealClassName() const override { return "ProgrammableKeysTest"; }
};
