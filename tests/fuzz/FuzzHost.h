#pragma once
// The host's side of the component-level fuzz harnesses. It keeps the process away from real
// hardware and displays, answers the component's events, and holds the component to what it
// promises a host: every reply and every event is well-formed XML. A broken promise aborts,
// which the fuzzer reports like a crash.

#include <atomic>
#include <string>

#include <kestrin/kestrin.h>

class FuzzHost {
public:
    // Once per process: no display (no window can open), console LED requests on the
    // simulated console, discovery on a fixture device list, English texts.
    static void Prepare();
    // Discovery reads the fixture device list file (a machine's list in tests/fixtures/machines, as "NAME/devices") from now on.
    static void Discover(const std::string& fixture);

    // From now on every event is answered with a new[] copy of reply, or with null when
    // answered is false.
    static void Answer(bool answered, const std::string& reply);
    // When command is not empty, the next prompt is held until command has been executed on a
    // second host thread, as a host sends a cancel while its user has not yet answered.
    static void ExecuteOnNextPrompt(const std::string& command);
    static char* Callback(const char* event);

    // SetCallback and ExecuteXMLCommand as a host calls them: the reply is checked, copied
    // and freed.
    static void Register(KestrinEventCallback callback);
    static std::string Execute(const std::string& command);

    // An empty text, or XML with a root element.
    static void RequireXml(const char* what, const std::string& text);
    [[noreturn]] static void Broken(const std::string& promise, const std::string& detail);

private:
    static bool answered;
    static std::string reply;
    static std::string onPrompt;
    static std::atomic<bool> promptPending;
};
