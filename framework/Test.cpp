#include "framework/Test.h"

#include <utility>

#include "common/Persist.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Device.h"
#include "framework/Parameter.h"
#include "framework/Prompt.h"

namespace {

const char* Flag(bool set) { return set ? "1" : "0"; }

}  // namespace

// The prompt exists from construction on, because asking a question uses it without a null check.
Test::Test() : prompt(new Prompt), startTicks(TickTimer::GetCurrentTimeInTicks()) {}

Test::Test(const std::string& name, Device* device)
    : name(name), device(device), prompt(new Prompt), startTicks(TickTimer::GetCurrentTimeInTicks()) {}

// A copy gets a new Prompt, because both destructors delete theirs and a shared one would be freed
// twice. Concurrent prompts stay with the original for the same reason, and output starts empty.
// The atomics are loaded one by one, since std::atomic cannot be copied, so the three values are
// no single snapshot. The parameter list copies pointers, so parsing a request for the copy also
// changes the original's values.
Test::Test(const Test& other)
    : Persistent(other), name(other.name), device(other.device), loop(other.loop.load()), recordNum(other.recordNum.load()),
      cancelRequested(other.cancelRequested.load()), retries(other.retries), currentTry(other.currentTry),
      caption(other.caption), description(other.description), state(other.state),
      percentComplete(other.percentComplete), errorObject(other.errorObject),
      operationCaption(other.operationCaption), cpu(other.cpu), interactive(other.interactive),
      requiresMedia(other.requiresMedia), requiresEquipment(other.requiresEquipment),
      requiresWindow(other.requiresWindow), quick(other.quick), complete(other.complete),
      localOnly(other.localOnly), singleThread(other.singleThread), fieldtest(other.fieldtest),
      destructive(other.destructive), runMeNow(other.runMeNow), romTest(other.romTest),
      disableUITime(other.disableUITime), unavailable(other.unavailable), prompt(new Prompt),
      parameters(other.parameters), superLedTest(other.superLedTest), startTicks(other.startTicks) {}

// A member added to Test needs a line here and in the copy constructor, since both list the
// members by hand and an omission still compiles.
Test& Test::operator=(Test&& other) {
    name = std::move(other.name);
    device = other.device;
    loop.store(other.loop.load());
    recordNum.store(other.recordNum.load());
    cancelRequested.store(other.cancelRequested.load());
    retries = other.retries;
    currentTry = other.currentTry;
    caption = std::move(other.caption);
    description = std::move(other.description);
    state = std::move(other.state);
    percentComplete = other.percentComplete;
    output = std::move(other.output);
    errorObject = std::move(other.errorObject);
    operationCaption = std::move(other.operationCaption);
    cpu = other.cpu;
    interactive = other.interactive;
    requiresMedia = other.requiresMedia;
    requiresEquipment = other.requiresEquipment;
    requiresWindow = other.requiresWindow;
    quick = other.quick;
    complete = other.complete;
    localOnly = other.localOnly;
    singleThread = other.singleThread;
    fieldtest = other.fieldtest;
    destructive = other.destructive;
    runMeNow = other.runMeNow;
    romTest = other.romTest;
    disableUITime = other.disableUITime;
    unavailable = std::move(other.unavailable);
    // Other gets the old prompts and destroys them.
    std::swap(prompt, other.prompt);
    concurrentPrompts.swap(other.concurrentPrompts);
    parameters = std::move(other.parameters);
    superLedTest = other.superLedTest;
    startTicks = other.startTicks;
    return *this;
}

Test::~Test() {
    // Concurrent prompts were built with this test's address, so they are deleted first, while its
    // prompt and fields still exist.
    for (ConcurrentPrompt* concurrent : concurrentPrompts) delete concurrent;
    concurrentPrompts.clear();
    delete prompt;
}

// The same calls read and write, so their order is the stream layout; moving or inserting one
// changes how existing data is read, and the version is ignored here. Prompts, output, error
// object and start ticks are not streamed, so a test being read keeps its own.
void Test::ReadAndWrite(ptstream& s, direction d, unsigned) {
    Transfer(s, d, name);
    TransferPointer(s, d, device);
    Transfer(s, d, loop, recordNum, cancelRequested, retries, currentTry, caption, description, state, percentComplete,
             operationCaption, cpu, interactive, requiresMedia, requiresEquipment, requiresWindow, quick, complete,
             localOnly, singleThread, fieldtest, destructive, runMeNow, romTest, disableUITime, unavailable);
}

// With false, Run leaves the device's flag alone; a test that needs the device to itself overrides
// this to return true.
bool Test::LocksDevice() { return false; }

// The acquire load pairs with the release stores of DeviceLock, so a test that sees the device
// freed also sees what the previous holder wrote before. Without a device nothing blocks.
bool Test::IsBlocked() const { return device != nullptr && device->locked.load(std::memory_order_acquire); }

// Empty defaults let a derived test implement just the hooks it needs. SetParameters runs before
// the request is parsed, so parameters added there still receive their values.
void Test::SetParameters() {}
void Test::DoSetup(const XmlObject&) {}
void Test::DoCleanup(const XmlObject&) {}

void Test::AddParameter(Parameter* parameter) { parameters.Insert(parameter); }

XmlObject Test::GetXmlElement() const {
    constexpr std::size_t mostAttributes = 17;  // name, caption, description, the flags and the three optional ones
    XmlObject element;
    element.name = xmldef::test;
    element.ReserveAttributes(mostAttributes);
    element.SetAttribute(xmldef::name, name);
    element.SetAttribute(xmldef::caption, caption);
    element.SetAttribute(xmldef::description, description);
    const std::pair<const char*, bool> flags[] = {
        {xmldef::interactive, interactive},     {xmldef::requiresMedia, requiresMedia},
        {xmldef::requiresEquipment, requiresEquipment}, {xmldef::quick, quick},
        {xmldef::complete, complete},           {xmldef::requiresWindow, requiresWindow},
        {xmldef::localOnly, localOnly},         {xmldef::singleThread, singleThread},
        {xmldef::destructive, destructive},     {xmldef::romTest, romTest},
        {xmldef::fieldtest, fieldtest}};
    // These flags are written even when false, as 0, whereas the three attributes below are left
    // out when unset.
    for (const auto& [attribute, set] : flags) element.SetAttribute(attribute, Flag(set));
    if (runMeNow) element.SetAttribute(xmldef::runMeNow, "1");
    if (disableUITime > 0) element.SetAttribute(xmldef::disableUITime, std::to_string(disableUITime));
    if (!unavailable.empty()) element.SetAttribute(xmldef::unavailable, unavailable);
    // The default of 1 and the range 0 to 5 must match TestRun, which assumes 1 when the request
    // has no retries and rejects more than 5. A ROM test is not offered the choice because its run
    // forces retries to 0.
    if (!romTest) {
        element.AddObject(Parameter::DescriptionElement(xmldef::retries, Translate("Retries"),
                                                        Translate("Number of retries if test fails"), xmldef::int_x,
                                                        "1", Parameter::Range{"0", "5"}));
    }
    element.AddObject(parameters.ToXml());
    return element;
}

// Goes through the virtual GetXmlElement, so what a derived test adds is included.
std::string Test::GetXmlString() const { return GetXmlElement().GetXmlString(); }
