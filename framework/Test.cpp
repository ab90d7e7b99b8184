#include "framework/Test.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <utility>

#include "common/DebugOutput.h"
#include "common/DescribeCurrentException.h"
#include "common/ErrorMessages.h"
#include "common/FrontendError.h"
#include "common/Persist.h"
#include "common/Platform.h"
#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ComponentLink.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Device.h"
#include "framework/Parameter.h"
#include "framework/Prompt.h"
#include "framework/SuperLEDPrompt.h"

namespace {

// atoi without its undefined overflow: out-of-range values clamp to the int range.
int ToInt(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

const char* Flag(bool set) { return set ? "1" : "0"; }

// Clears the device's in-use flag however the run ends.
class DeviceLock {
public:
    explicit DeviceLock(Device* device) : device(device) {
        if (device) device->locked.store(true, std::memory_order_release);
    }
    ~DeviceLock() {
        if (device) device->locked.store(false, std::memory_order_release);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    Device* device;
};

}  // namespace

Test::Test() : prompt(new Prompt), startTicks(TickTimer::GetCurrentTimeInTicks()) {}

Test::Test(const std::string& name, Device* device)
    : name(name), device(device), prompt(new Prompt), startTicks(TickTimer::GetCurrentTimeInTicks()) {}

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
    for (ConcurrentPrompt* concurrent : concurrentPrompts) delete concurrent;
    concurrentPrompts.clear();
    delete prompt;
}

void Test::ReadAndWrite(ptstream& s, direction d, unsigned) {
    Transfer(s, d, name);
    TransferPointer(s, d, device);
    Transfer(s, d, loop, recordNum, cancelRequested, retries, currentTry, caption, description, state, percentComplete,
             operationCaption, cpu, interactive, requiresMedia, requiresEquipment, requiresWindow, quick, complete,
             localOnly, singleThread, fieldtest, destructive, runMeNow, romTest, disableUITime, unavailable);
}

bool Test::LocksDevice() { return false; }

bool Test::IsBlocked() const { return device != nullptr && device->locked.load(std::memory_order_acquire); }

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
    for (const auto& [attribute, set] : flags) element.SetAttribute(attribute, Flag(set));
    if (runMeNow) element.SetAttribute(xmldef::runMeNow, "1");
    if (disableUITime > 0) element.SetAttribute(xmldef::disableUITime, std::to_string(disableUITime));
    if (!unavailable.empty()) element.SetAttribute(xmldef::unavailable, unavailable);
    if (!romTest) {
        element.AddObject(Parameter::DescriptionElement(xmldef::retries, Translate("Retries"),
                                                        Translate("Number of retries if test fails"), xmldef::int_x,
                                                        "1", Parameter::Range{"0", "5"}));
    }
    element.AddObject(parameters.ToXml());
    return element;
}

std::string Test::GetXmlString() const { return GetXmlElement().GetXmlString(); }

std::string Test::Run(XmlObject& request) {
    operationCaption.clear();
    superLedTest = request.GetAttributeValue(xmldef::superLedTest, "0") != "0";
    errorObject = XmlObject();
    if (device == nullptr) throw QuilError(errormessage::deviceNotFound, "", "");
    if (IsBlocked()) return Block();
    const DeviceLock lock(LocksDevice() ? device : nullptr);
    loop = ToInt(request.GetAttributeValue(xmldef::loop, ""));
    recordNum = ToInt(request.GetAttributeValue(xmldef::recordNum, ""));
    cancelRequested.store(false, std::memory_order_release);
    Begin();
    try {
        return RunTries(request);
    } catch (...) {
        const ExceptionDescription caught = DescribeCurrentException();
        using Kind = ExceptionDescription::Kind;
        // A warning is no error of the run: like anything else unexpected, it is not named.
        if (caught.error == nullptr) return HandleError(caught.kind == Kind::warning ? "" : std::string(caught.text));
        QuilError error(*caught.error);
        if (device && caught.kind != Kind::frontendError)
            error.CrossReference(device->GetClassName(), name);
        else
            error.CrossReference("frontEnd", "frontEnd");
        SetErrorObject(error);
        return Fail();
    }
}

std::string Test::RunTries(XmlObject& request) {
    const std::string retryText = request.GetAttributeValue(xmldef::retries, "1");
    retries = !retryText.empty() && std::isdigit(static_cast<unsigned char>(retryText[0])) ? ToInt(retryText) : 1;
    if (romTest) retries = 0;
    if (retries > 5) throw FrontendError(Translate("Parameter outside acceptable range"), "");
    startTicks = TickTimer::GetCurrentTimeInTicks();
    DoSetup(request);
    cpu = 0;
    dbgprintf("%s\n", request.GetXmlString().c_str());
    SetParameters();
    parameters.Parse(request);
    // Taken before a try can narrow the calling thread, which may be the process's main thread.
    const std::uint64_t usableProcessors = dvmGetCpuAvailMask();
    bool passed = false;
    for (int i = 0; i <= retries && !passed; ++i) {
        currentTry = i + 1;
        request.SetAttribute(xmldef::currentTry, std::to_string(currentTry));
        ClearOutput();
        if (cancelRequested.load(std::memory_order_acquire)) break;
        try {
            passed = DoRun(request);
            RecordProcessor(usableProcessors);
        } catch (const QuilError& e) {
            RecordProcessor(usableProcessors);
            if (i == retries) throw QuilError(e);
            passed = false;
        }
    }
    DoCleanup(request);
    if (cancelRequested.load(std::memory_order_acquire)) return Abort();
    return passed ? Pass() : Fail();
}

void Test::RecordProcessor(std::uint64_t usableProcessors) {
    cpu = dvmGetCurrentCPU();
    dbgprintf("current test running on CPU %d\n", cpu);
    // Whatever the try bound the thread to, it may run on every usable processor again.
    dvmSetTaskAffinity(usableProcessors);
}

bool Test::DirectDoRun(const XmlObject& request) {
    SetParameters();
    parameters.Parse(request);
    return DoRun(request);
}

void Test::Begin() {
    state = xmldef::running;
    SetProgress(0, 100);
}

std::string Test::Pass() {
    state = xmldef::passed;
    SetProgress(100, 100);
    return GetTestResult().GetXmlString();
}

std::string Test::Fail() {
    state = xmldef::failed;
    SetProgress(100, 100);
    XmlObject result = GetTestResult();
    if (result.FindObjects(xmldef::error).empty())
        result.AddObject(XmlObject(QuilError("Missing Error Description", "", "").GetXml()));
    return result.GetXmlString();
}

std::string Test::Abort() {
    state = xmldef::canceled;
    return GetTestResult().GetXmlString();
}

std::string Test::Block() {
    state = xmldef::blocked;
    SetProgress(0, 100);
    ClearOutput();
    return GetTestResult().GetXmlString();
}

XmlObject Test::GetTestResult() {
    XmlObject result = CreateEventObject(xmldef::testResult);
    result.SetAttribute(xmldef::testTime, GetElapsedTimeString(TickTimer::SecondsSince(startTicks)));
    XmlObject outputElement;
    outputElement.name = xmldef::output;
    outputElement.text = output.str();
    result.AddObject(std::move(outputElement));
    ClearOutput();
    if (errorObject.name == xmldef::error) result.AddObject(errorObject);
    return result;
}

XmlObject Test::CreateEventObject(const std::string& tag) {
    XmlObject event;
    event.name = tag;
    if (device) event.SetAttribute(xmldef::device, device->name);
    event.SetAttribute(xmldef::test, name);
    event.SetAttribute(xmldef::percentComplete, std::to_string(percentComplete));
    event.SetAttribute(xmldef::currentState, state);
    event.SetAttribute(xmldef::loop, std::to_string(loop));
    event.SetAttribute(xmldef::recordNum, std::to_string(recordNum));
    event.SetAttribute(xmldef::OperationCaption, operationCaption);
    return event;
}

void Test::SendProgress() {
    ComponentLink::SendEvent(CreateEventObject(xmldef::diagUpdate).GetXmlString());
}

void Test::SetProgress(unsigned done, unsigned total) {
    percentComplete = static_cast<std::int32_t>(total == 0 ? 100u : (done * 100u) / total);
    SendProgress();
}

void Test::SetOperationCaption(const std::string& newCaption) {
    operationCaption = newCaption;
    SendProgress();
}

void Test::ClearOutput() {
    output.clear();
}

void Test::SetErrorObject(QuilError& error) {
    errorObject = XmlObject(error.GetXml());
    std::string text;
    if (device) {
        text = device->description;
        if (!text.empty()) text += ", ";
    }
    if (!errorObject.text.empty()) text += errorObject.text + ", ";
    text += Translate("Ran on CPU ") + std::to_string(cpu);
    errorObject.text = text;
}

std::string Test::HandleError(std::string text) {
    const std::string detail = (device ? device->name + ", " : std::string()) + name + ", " + text;
    QuilError error(errormessage::internalError, detail, "");
    error.CrossReference("frontEnd", "frontEnd");
    SetErrorObject(error);
    return Fail();
}

std::string Test::PromptUserText(const std::string& text, std::vector<std::string>& options,
                                 const std::string& type, const std::string& width, const std::string& height) {
    if (!interactive) throw QuilError("Invalid Prompt: test is not interactive", "", "");
    const std::string shown =
        currentTry > 1 ? text + strprintf(" (%s #%d)", Translate("try").c_str(), currentTry) : text;
    prompt->testName = name;
    prompt->deviceName = device ? device->name : "no device name";
    prompt->testCaption = Label();
    prompt->deviceCaption = device ? device->caption : "no device caption";
    prompt->loop = loop;
    prompt->recordNum = recordNum;
    prompt->superLedTest = superLedTest;
    state = xmldef::waitingForPrompt;
    const std::string answer = prompt->PromptUserText(shown, options, type, width, height);
    state = xmldef::running;
    return answer;
}

int Test::PromptUser(const std::string& text, std::vector<std::string>& options, const std::string& type,
                     const std::string& width, const std::string& height) {
    return ToInt(PromptUserText(text, options, type, width, height));
}

int Test::PromptUser(const std::string& text, const std::string& option1, const std::string& option2,
                     const std::string& option3, const std::string& option4) {
    std::vector<std::string> options{option1};
    for (const std::string* option : {&option2, &option3, &option4})
        if (!option->empty()) options.push_back(*option);
    return PromptUser(text, options, "button", "500", "200");
}

Prompt* Test::SwitchPrompt(Prompt* replacement) {
    if (replacement != prompt) delete prompt;
    prompt = replacement;
    return replacement;
}

ConcurrentPrompt* Test::ConcurrentPromptUser(const std::string& text, std::vector<std::string>& options,
                                             const std::string& type, const std::string& width,
                                             const std::string& height) {
    auto* concurrent = new ConcurrentPrompt(this, text, options, type, width, height);
    concurrentPrompts.push_back(concurrent);
    concurrent->start();
    return concurrent;
}

ConcurrentPrompt* Test::startSuperLEDPrompt() {
    SuperLEDItems items = SuperLEDPrompt::getItems();
    return ConcurrentPromptUser(Translate("Select the device that its LED is blinking"), items.captions, "button",
                                "500", "200");
}

std::string Test::SuperLEDResponseString(ConcurrentPrompt* concurrent) {
    const SuperLEDItems items = SuperLEDPrompt::getItems();
    const int answer = concurrent->answer;
    return answer >= 0 && static_cast<std::size_t>(answer) < items.captions.size() ? items.captions[answer] : "";
}
