#pragma once
#include <chrono>
#include <string>

#include "framework/ComponentLink.h"

class TestComponent;

// Owns the one component object of the library and knows which commands use it.
//
// Every command holds a Use of the component while it runs, and so does each thread a command
// starts for a concurrent prompt. A Use also makes its component the one of its thread, so a
// run goes on talking to the component it started on, whatever the host initialises meanwhile.
//
// Initialize and Uninitialize take the component away (Retire) and put a new one in place
// (Publish). Commands arriving after the retirement see the new state at once. The running
// tests of the retired component are cancelled, and Retire waits, up to retireWait, for its
// uses to end: a test waiting in a prompt ends when the host answers. Then the component is
// saved (when asked) and destroyed. Uses left after the wait keep it alive, and the last of them
// saves and destroys it once the run is over, so that no command ever finds its component freed
// and the state file never holds a run half done. A call on the thread of a running command (a
// host that uninitialises from inside its event callback) does not wait for that command.
class ComponentOwner {
public:
    // How long Retire waits for the commands using the retired component.
    static constexpr std::chrono::seconds retireWait{5};

    // Also what the framework's share of a component holds (ComponentLink::Share).
    class Use : public ComponentLink::Share::Held {
    public:
        Use() = default;
        Use(Use&& other) noexcept;
        Use& operator=(Use&&) = delete;
        Use(const Use&) = delete;
        ~Use() override;

        // Until the use ends, the calling thread works on this use's component.
        void Bind() override;

        explicit operator bool() const { return held != nullptr; }
        TestComponent* operator->() const;

        // A component and what its uses need to know (defined with the owner).
        struct Held;

    private:
        friend class ComponentOwner;
        Use(Held* held, bool shared) : held(held), shared(shared) {}

        Held* held = nullptr;
        bool shared = false;
        bool bound = false;
    };

    // A use of the current component by a command on the calling thread; empty when none is
    // in place.
    static Use Enter();
    // Another use of the calling thread's component, for a thread its command starts (Bind it
    // there). A shared use never destroys the component, which owns that thread.
    static Use Share();

    // Takes the current component away; it is saved to stateFile ("": not saved) and
    // destroyed now or by its last use.
    static void Retire(const std::string& stateFile);
    // Puts component in place (a component already there is retired unsaved).
    static void Publish(TestComponent* component);
    static bool Initialized();
    // The calling thread's component: the one of its innermost use, else the current one.
    static TestComponent* Active();
    // Serves the framework's ComponentLink from here; called when the library loads.
    static void ConnectFramework();
};
