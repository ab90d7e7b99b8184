#pragma once
#include "common/QuilWarning.h"
#include "keyboard/tests/KeyboardTest.h"

// A keyboard test that is declared (described, stored, registered) but has no procedure:
// every run reports that it is not implemented.
template <class Derived>
class DeclaredKeyboardTest : public KeyboardTest<Derived> {
public:
    DeclaredKeyboardTest() = default;
    DeclaredKeyboardTest(const char* name, kbDevice* device, const std::string& caption,
                         const std::string& description)
        : KeyboardTest<Derived>(name, device) {
        this->caption = caption;
        this->description = description;
        this->interactive = this->complete = this->singleThread = this->fieldtest = true;
    }
    DeclaredKeyboardTest(const DeclaredKeyboardTest&) = default;
    DeclaredKeyboardTest& operator=(DeclaredKeyboardTest&&) = default;

    bool LocksDevice() override { return true; }
    bool DoRun(const XmlObject&) override { throw QuilWarning("Not Implemented", ""); }
};
