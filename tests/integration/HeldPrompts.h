#pragma once
// A host that keeps the user's answer back: a run waits inside its prompt until the test lets
// the answer go.

#include <condition_variable>
#include <mutex>
#include <string>

#include "integration/KestrinLibrary.h"

// The tag of an event's root element.
inline std::string Tag(const std::string& event) {
    pugi::xml_document document;
    return ParseXml(document, event).name();
}

// Lets a test wait for something seen on another thread.
class Signal {
public:
    void Raise() {
        std::lock_guard<std::mutex> lock(mutex);
        raised = true;
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return raised; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool raised = false;
};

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

    void WaitUntilAsked() { asked.Wait(); }
    void Release() { released.Raise(); }

private:
    Signal asked;
    Signal released;
};
