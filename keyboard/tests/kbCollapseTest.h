/*
 * Declares a keyboard test on the shared base template; as no move constructor is declared,
 * constructing from an rvalue uses the copy constructor.
 */
#pragma once
#include "keyboard/tests/DeclaredKeyboardTest.h"

// A portable computer's keyboard cover.
class kbCollapseTest : public DeclaredKeyboardTest<kbCollapseTest> {
public:
    kbCollapseTest() = default;
    explicit kbCollapseTest(kbDevice* device);
    kbCollapseTest(const kbCollapseTest&) = default;
    kbCollapseTest& operator=(kbCollapseTest&&) = default;

    const char* GetRealClassName() const override { return "kbCollapseTest"; }
};
