#pragma once
// A host that keeps the user's answer back: a run waits inside its prompt until the test lets
// the answer go.

#include <string>

#include "integration/KestrinLibrary.h"
#include "support/Signal.h"

// The tag of an event's root element.
inline std::string Tag(const std::string& event) {
    pugi::xml_document document;
    return ParseXml(document, event).name();
}

// The host holding back its answer to every prompt until Release: a run waits inside its
// prompt meanwhile.
class HeldPrompts {
public:
    HeldPrompts() {
        HostEvents::Instance().OnEvent([this](const std::string& event) {
            if (Tag(event) != "diagPrompt") return;
            asked.Raise();
            released.Wait();
        });
    }
    ~HeldPrompts() { HostEvents::Instance().OnEvent(nullptr); }
    HeldPrompts(const HeldPrompts&) = delete;
    HeldPrompts& operator=(const HeldPrompts&) = delete;

    void WaitUntilAsked() { ASSERT_TRUE(asked.Wait()); }
    void Release() { released.Raise(); }

private:
    Signal asked{"a prompt of the run"};
    Signal released{"the test to let the answer go"};
};
