/*
 * Drives the component through its exported functions as a host would and aborts on the first
 * broken promise. Prepare sets up the process once; Answer and ExecuteOnNextPrompt then store in
 * static members how Callback treats later events. Execute and Register check the replies and
 * Callback checks the events, all through RequireXml, which ends in Broken when a text is
 * malformed.
 */
#include "fuzz/FuzzHost.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "component/EntryPoints.h"
#include "fuzz/FuzzScratch.h"
#include "keyboard/KeyboardDiscovery.h"
#include "support/StrictXml.h"

bool FuzzHost::answered = false;
std::string FuzzHost::reply;
std::string FuzzHost::onPrompt;
std::atomic<bool> FuzzHost::promptPending{false};

void FuzzHost::Prepare() {
    static const bool prepared = [] {
        unsetenv("DISPLAY");
        // Opening the console gives the simulation; its log is not wanted.
        setenv("KESTRIN_SIM_CONSOLE_LOG", "/dev/null", 1);
        Discover("desktop-usb-keyboard/devices");
        InitializeTCTranslator("en");
        return true;
    }();
    static_cast<void>(prepared);
}

void FuzzHost::Discover(const std::string& fixture) {
    DiscoveryPaths paths;
    paths.inputDevices = KESTRIN_TEST_FIXTURES "/machines/" + fixture;
    paths.usbDevices = FuzzScratch::Instance().Path("no-usb-devices");
    paths.modelDescription = FuzzScratch::Instance().Path("no-model-description");
    SetDiscoveryPaths(paths);
}

void FuzzHost::Answer(bool answer, const std::string& text) {
    answered = answer;
    reply = text;
}

void FuzzHost::ExecuteOnNextPrompt(const std::string& command) {
    onPrompt = command;
    // Set after the text, so that a thread which sees the flag also sees the command; an empty
    // command disarms one left over from before.
    promptPending.store(!command.empty());
}

char* FuzzHost::Callback(const char* event) {
    if (event == nullptr) Broken("an event is a text", "null");
    RequireXml("event", event);
    // The exchange clears the flag before the command runs, so a prompt raised by that command
    // does not run it again.
    if (std::strncmp(event, "<diagPrompt", std::strlen("<diagPrompt")) == 0 && promptPending.exchange(false))
        std::thread([] { Execute(onPrompt); }).join();
    if (!answered) return nullptr;
    // One byte more for the terminating NUL: a reply of 3 characters takes 4 bytes, and an empty
    // one is still a text, not null.
    char* copy = new char[reply.size() + 1];
    std::memcpy(copy, reply.c_str(), reply.size() + 1);
    return copy;
}

void FuzzHost::Register(KestrinEventCallback callback) {
    char* answer = SetCallback(callback);
    if (answer == nullptr) Broken("SetCallback answers", "null");
    RequireXml("SetCallback reply", answer);
    FreeLastSetCallbackResult();
}

std::string FuzzHost::Execute(const std::string& command) {
    char* answer = ExecuteXMLCommand(command.c_str());
    if (answer == nullptr) Broken("ExecuteXMLCommand answers", "null for " + command);
    // Copied before the free below, after which answer must not be read.
    std::string copy = answer;
    FreeLastExecuteXMLCommandResult();
    RequireXml("reply", copy);
    return copy;
}

void FuzzHost::RequireXml(const char* what, const std::string& text) {
    if (text.empty()) return;
    const std::string error = StrictXml::Check(text);
    if (!error.empty()) Broken(std::string(what) + " is well-formed XML", error + ": " + text);
}

void FuzzHost::Broken(const std::string& promise, const std::string& detail) {
    std::fprintf(stderr, "broken promise: %s\n%s\n", promise.c_str(), detail.c_str());
    std::abort();
}
