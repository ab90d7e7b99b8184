// Any bytes as a host command through the exported functions. The component comes up from a
// state file that puts the scripted tests of tests/sample/ScriptedTests.cpp on the device
// "sample0", so that runs reach prompts without hardware, or, when the input asks for it, on
// the keyboard identified from a fixture device list. An input is one mode byte (ModeBit),
// the command up to the first NUL, then the text with which the host callback answers every
// event, prompts included.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/QuilError.h"
#include "common/XmlObject.h"
#include "common/xmldef.h"
#include "component/EntryPoints.h"
#include "component/StateFile.h"
#include "component/TestComponent.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzScratch.h"
#include "keyboard/kbxml.h"

extern "C" int KestrinSampleWriteState(const char* path);

namespace {

enum ModeBit : unsigned {
    withCallback = 1,      // a host callback is registered
    withReply = 2,         // it answers each event with the input's reply text, else with null
    identifyFirst = 4,     // an identification replaces "sample0" with the keyboard before the command
    ps2Keyboard = 8,       // ... found on a device list without a USB keyboard
    factoryMode = 16,      // KELVODIAGSFACTORY=1
    remoteConsole = 32,    // KELVODIAGSREMOTE=1
    saveState = 64,        // Uninitialize writes the state file, which must restore
    cancelOnPrompt = 128,  // the first prompt is held until the command's test is cancelled
};

struct Input {
    unsigned mode = 0;
    std::string command;
    std::string reply;
};

Input Split(const std::uint8_t* data, std::size_t size) {
    Input input;
    input.mode = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t end = rest.find('\0');
    input.command = rest.substr(0, end);
    if (end != std::string::npos) input.reply = rest.substr(end + 1);
    return input;
}

std::optional<XmlObject> Parsed(const std::string& command) {
    try {
        return XmlObject(command);
    } catch (const QuilError&) {
        return std::nullopt;  // the component refuses it at once
    }
}

// Two steps wait for seconds: the scripted "wait-cancel" polls for a cancel for up to 20 s,
// and a Super LED run of the LED test blinks the LEDs in half seconds until the question is
// answered. One input must take milliseconds, so commands asking for them are left out; the
// cancel itself is reached through cancelOnPrompt and cancelTest commands.
bool Waits(const std::optional<XmlObject>& command) {
    if (!command) return false;
    if (command->GetAttributeValue("script", "").find("wait-cancel") != std::string::npos) return true;
    return command->GetAttributeValue(xmldef::test, "") == kbxml::ledTest &&
           command->GetAttributeValue(xmldef::superLedTest, "0") != "0";
}

std::string CancelOf(const std::optional<XmlObject>& command) {
    if (!command) return "";
    XmlObject cancel;
    cancel.name = xmldef::cancelTest;
    cancel.SetAttribute(xmldef::component, "libkestrin.so");
    cancel.SetAttribute(xmldef::device, command->GetAttributeValue(xmldef::device, ""));
    cancel.SetAttribute(xmldef::test, command->GetAttributeValue(xmldef::test, ""));
    return cancel.GetXmlString();
}

void SetSetting(const char* name, bool on) {
    if (on)
        setenv(name, "1", 1);
    else
        unsetenv(name);
}

const std::string& SampleState() {
    static const std::string path = [] {
        const std::string file = FuzzScratch::Instance().Path("sample.state");
        if (KestrinSampleWriteState(file.c_str()) != 1) FuzzHost::Broken("the sample state is written", file);
        return file;
    }();
    return path;
}

void StartComponent(const Input& input, const std::optional<XmlObject>& command) {
    SetSetting("KELVODIAGSFACTORY", (input.mode & factoryMode) != 0);
    SetSetting("KELVODIAGSREMOTE", (input.mode & remoteConsole) != 0);
    Initialize(("<init component=\"libkestrin.so\" persistentFilename=\"" + SampleState() + "\"/>").c_str());
    if (pTestComponent == nullptr || pTestComponent->FindDevice("sample0") == nullptr)
        FuzzHost::Broken("the component restores the sample state", SampleState());
    if ((input.mode & withCallback) != 0) FuzzHost::Register(&FuzzHost::Callback);
    FuzzHost::Answer((input.mode & withReply) != 0, input.reply);
    FuzzHost::ExecuteOnNextPrompt((input.mode & cancelOnPrompt) != 0 ? CancelOf(command) : "");
    if ((input.mode & identifyFirst) != 0) {
        FuzzHost::Discover((input.mode & ps2Keyboard) != 0 ? "laptop-i8042/devices" : "desktop-usb-keyboard/devices");
        FuzzHost::Execute("<id component=\"libkestrin.so\"/>");
    }
}

void StopComponent(const Input& input) {
    if ((input.mode & saveState) == 0) {
        Uninitialize(nullptr);
        return;
    }
    const std::string saved = FuzzScratch::Instance().Path("saved.state");
    std::remove(saved.c_str());
    Uninitialize(("<uninit persistentFilename=\"" + saved + "\"/>").c_str());
    const std::unique_ptr<TestComponent> restored(StateFile::Restore(saved));
    if (!restored) FuzzHost::Broken("a state the component saved restores", saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return -1;
    FuzzHost::Prepare();
    const Input input = Split(data, size);
    const std::optional<XmlObject> command = Parsed(input.command);
    if (Waits(command)) return -1;
    StartComponent(input, command);
    FuzzHost::Execute(input.command);
    StopComponent(input);
    return 0;
}
