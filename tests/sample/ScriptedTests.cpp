// Test classes defined by the tests, built into a variant of the component library so that
// the host-level tests can run them through the exported functions. A state file written by
// KestrinSampleWriteState puts them on a device; each try does what the request's "script"
// attribute says for it (one comma-separated step per try; the last step repeats):
//   pass, fail        return true / false
//   quil, std         raise a QuilError / a std::runtime_error
//   output            write "try N" to the output, then pass
//   note              write "try N" to the output, then fail
//   prompt            ask Yes/No; Yes passes
//   wait-cancel       poll for a cancel request (at most 20 s), then fail
//   deaf              ask Yes/No, then run on for 20 s whatever the answer or a cancel, then fail
//   superled          ask the Super LED question on its own thread; Keyboard passes
//   bind              bind the thread to the processor it runs on, then pass

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/ClassRegistrar.h"
#include "common/Platform.h"
#include "common/CopyFromPointer.h"
#include "common/QuilError.h"
#include "common/TickTimer.h"
#include "common/xmldef.h"
#include "component/Export.h"
#include "component/StateFile.h"
#include "component/kbTestComponent.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Test.h"
#include "keyboard/kbDevice.h"

namespace {

std::string StepOf(const XmlObject& request, int currentTry) {
    const std::string script = request.GetAttributeValue("script", "pass");
    std::vector<std::string> steps;
    std::size_t start = 0;
    for (std::size_t comma; (comma = script.find(',', start)) != std::string::npos; start = comma + 1)
        steps.push_back(script.substr(start, comma - start));
    steps.push_back(script.substr(start));
    return steps[std::min<std::size_t>(static_cast<std::size_t>(currentTry - 1), steps.size() - 1)];
}

}  // namespace

class ScriptedTest : public Test {
public:
    ScriptedTest() = default;
    ScriptedTest(const std::string& name, Device* device) : Test(name, device) { interactive = true; }
    ScriptedTest(const ScriptedTest&) = default;
    ScriptedTest& operator=(ScriptedTest&&) = default;

    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "ScriptedTest"; }
    Persistent* CreateCopy() const override { return new ScriptedTest(*this); }

    bool DoRun(const XmlObject& request) override {
        const std::string step = StepOf(request, currentTry);
        if (step == "fail") return false;
        if (step == "quil") throw QuilError("Scripted failure", "try " + std::to_string(currentTry), "");
        if (step == "std") throw std::runtime_error("scripted exception");
        if (step == "output" || step == "note") output << "try " << currentTry;
        if (step == "note") return false;
        if (step == "prompt") return PromptUser("Continue?", "Yes", "No", "", "") == 0;
        if (step == "wait-cancel") return WaitForCancel();
        if (step == "deaf") {
            PromptUser("Continue?", "Yes", "No", "", "");
            SleepMS(20000);
            return false;
        }
        if (step == "superled") return AskSuperLed();
        if (step == "bind") return dvmSetTaskAffinity(std::uint64_t{1} << dvmGetCurrentCPU());
        return true;
    }

private:
    bool WaitForCancel() {
        for (int waited = 0; waited < 20000 && !cancelRequested.load(std::memory_order_acquire); waited += 10)
            SleepMS(10);
        return false;
    }
    bool AskSuperLed() {
        ConcurrentPrompt* prompt = startSuperLEDPrompt();
        while (!prompt->Ended()) SleepMS(10);
        if (const QuilError* error = prompt->Error()) throw *error;
        return SuperLEDResponseString(prompt) == "Keyboard";
    }
};

// The same, keeping its device locked while it runs.
class LockingScriptedTest : public ScriptedTest {
public:
    using ScriptedTest::ScriptedTest;
    LockingScriptedTest(const LockingScriptedTest&) = default;
    LockingScriptedTest& operator=(LockingScriptedTest&&) = default;
    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "LockingScriptedTest"; }
    Persistent* CreateCopy() const override { return new LockingScriptedTest(*this); }
    bool LocksDevice() override { return true; }
};

static ClassRegistrar<ScriptedTest> ScriptedTestClassRegistrar;
static ClassRegistrar<LockingScriptedTest> LockingScriptedTestClassRegistrar;

// A component with the device "sample0" holding the tests "scripted", "locking", "other" and
// "rom" (a ROM test), written to path.
extern "C" KESTRIN_EXPORT int KestrinSampleWriteState(const char* path) {
    kbTestComponent component;
    auto* device = new kbDevice();
    device->name = "sample0";
    device->caption = "Sample Keyboard";
    device->description = "Scripted";
    device->AddTest(new ScriptedTest("scripted", device));
    device->AddTest(new LockingScriptedTest("locking", device));
    device->AddTest(new ScriptedTest("other", device));
    auto* rom = new ScriptedTest("rom", device);
    rom->romTest = true;
    device->AddTest(rom);
    component.devices.insert(device);
    return StateFile::Save(component, path) ? 1 : 0;
}
