#pragma once
#include <memory>
#include <string>
#include <utility>

class Device;

// What devices, tests, diagnoses and prompts ask of the component they work for: the calling
// thread's component, which the component's layer serves (Connect, when the library loads)
// without the framework knowing its classes. Where there is no component, each operation does
// nothing and answers empty (no reply, no name, not in the catalog, no device); a framework
// that no component layer was ever connected to raises std::logic_error instead, so that a
// program built without one fails rather than dropping every event.
class ComponentLink {
public:
    // What a component object offers the framework.
    class Component {
    public:
        // Sends an event to the host; the host's reply.
        virtual std::string SendEventNotification(const std::string& xml) = 0;
        virtual void WriteEventLog(const std::string& caption, const std::string& description) = 0;
        virtual std::string ComponentName() const = 0;
        // Whether the component is describing its catalog rather than this machine's devices.
        virtual bool InCatalog() const = 0;
        // The component's device of that name, or null.
        virtual const Device* DeviceNamed(const std::string& name) = 0;

    protected:
        ~Component() = default;
    };

    // The calling thread's component, shared with a thread the caller starts: Bind on that
    // thread makes the thread work on it, and it stays alive until the share ends. A share
    // taken where there is no component holds nothing.
    class Share {
    public:
        // What the component's layer keeps for a share: its use of the component.
        class Held {
        public:
            virtual ~Held() = default;
            virtual void Bind() = 0;
        };

        Share() = default;
        explicit Share(std::unique_ptr<Held> held) : held(std::move(held)) {}

        void Bind();

    private:
        std::unique_ptr<Held> held;
    };

    // How the component's layer finds the calling thread's component (null: none) and shares it.
    using ActiveFunction = Component* (*)();
    using ShareFunction = std::unique_ptr<Share::Held> (*)();
    // Called once, while the library loads, before any thread starts (null, null: disconnected).
    static void Connect(ActiveFunction active, ShareFunction share);

    static bool Present();
    // The host's reply; "" without a component.
    static std::string SendEvent(const std::string& xml);
    static void WriteEventLog(const std::string& caption, const std::string& description);
    static std::string Name();
    static bool InCatalog();
    static const Device* DeviceNamed(const std::string& name);
    static Share ShareWithThread();
};
