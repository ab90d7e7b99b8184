/*
 * Carries a test from the host's request to its result XML, sending progress events through
 * ComponentLink on the way. Run prepares the state and takes the device, RunTries does the set-up,
 * the tries and the verdict, and the errors that reach Run become a failed result. Pass, Fail,
 * Abort and Block each set the end state first and then let GetTestResult build the XML from the
 * test's fields. Those fields are shared by all the steps, so they must be set before the event or
 * result that reports them.
 */
#include "framework/Test.h"

#include <cctype>
#include <optional>
#include <utility>

#include "common/DebugOutput.h"
#include "common/DescribeCurrentException.h"
#include "common/ErrorMessages.h"
#include "common/FrontendError.h"
#include "common/Platform.h"
#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ComponentLink.h"
#include "framework/Device.h"

namespace {

// Clears the device's in-use flag however the run ends.
class DeviceLock {
public:
    // A null device makes the lock do nothing; Run passes null for a test that does not lock its
    // device.
    explicit DeviceLock(Device* device) : device(device) {
        if (device) device->locked.store(true, std::memory_order_release);
    }
    ~DeviceLock() {
        if (device) device->locked.store(false, std::memory_order_release);
    }
    // A copy would clear the flag when it is destroyed, while the first lock still holds the
    // device.
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    Device* device;
};

}  // namespace

std::string Test::Run(XmlObject& request) {
    operationCaption.clear();
    superLedTest = request.GetAttributeValue(xmldef::superLedTest, "0") != "0";
    // Emptied so that an error of an earlier run cannot appear in this run's result.
    errorObject = XmlObject();
    if (device == nullptr) throw QuilError(errormessage::deviceNotFound, "", "");
    // Decided before the lock is taken: a blocked test must not touch the in-use flag, since the
    // lock's end would clear it even if another run had set it.
    if (IsBlocked()) return Block();
    const DeviceLock lock(LocksDevice() ? device : nullptr);
    // Set before Begin, whose first progress event already carries both numbers. A cancel request
    // left from an earlier run is dropped here too.
    loop = atoi_clamped(request.GetAttributeValue(xmldef::loop, ""));
    recordNum = atoi_clamped(request.GetAttributeValue(xmldef::recordNum, ""));
    cancelRequested.store(false, std::memory_order_release);
    Begin();
    std::optional<QuilError> lastTryError;
    try {
        std::string result = RunTries(request, lastTryError);
        // An error of the last try comes back through lastTryError instead of being thrown. What
        // the catch below receives therefore arose elsewhere, for instance in set-up or parameter
        // parsing, or is no QuilError.
        if (!lastTryError) return result;
    } catch (...) {
        const ExceptionDescription caught = DescribeCurrentException();
        using Kind = ExceptionDescription::Kind;
        // A warning is no error of the run: like anything else unexpected, it is not named.
        if (caught.error == nullptr) return HandleError(caught.kind == Kind::warning ? "" : std::string(caught.text));
        return FailWith(*caught.error, caught.kind == Kind::frontendError);
    }
    // Raised by the test's own try: its class and name are where it arose.
    return FailWith(*lastTryError, false);
}

std::string Test::FailWith(const QuilError& raised, bool byFrontEnd) {
    // Copied because the cross reference is written into the error, while the caller's object is
    // const.
    QuilError error(raised);
    if (device && !byFrontEnd)
        error.CrossReference(device->GetClassName(), name);
    else
        error.CrossReference("frontEnd", "frontEnd");
    SetErrorObject(error);
    return Fail();
}

std::string Test::RunTries(XmlObject& request, std::optional<QuilError>& lastTryError) {
    const std::string retryText = request.GetAttributeValue(xmldef::retries, "1");
    // Text that does not begin with a digit, such as "-2" or an empty value, counts as 1, just
    // like a missing attribute. "3" allows up to four tries.
    retries =
        !retryText.empty() && std::isdigit(static_cast<unsigned char>(retryText[0])) ? atoi_clamped(retryText) : 1;
    // Comes before the range check, so a romTest with retries="9" runs once, where another test
    // would be refused.
    if (romTest) retries = 0;
    if (retries > 5) throw FrontendError(Translate("Parameter outside acceptable range"), "");
    startTicks = TickTimer::GetCurrentTimeInTicks();
    DoSetup(request);
    cpu = 0;
    if (DebugOutputEnabled()) dbgprintf("%s\n", request.GetXmlString().c_str());
    SetParameters();
    parameters.Parse(request);
    bool passed = false;
    // A false result and a QuilError both lead to the next try; any other exception leaves the
    // loop at once. With retries 1, i takes 0 and 1, shown to the test as currentTry 1 and 2.
    for (int i = 0; i <= retries && !passed; ++i) {
        currentTry = i + 1;
        request.SetAttribute(xmldef::currentTry, std::to_string(currentTry));
        // Each try starts with empty output, so the result holds the text of the last one only.
        ClearOutput();
        // A cancel is noticed between tries, not inside DoRun; leaving by break still goes through
        // DoCleanup.
        if (cancelRequested.load(std::memory_order_acquire)) break;
        try {
            passed = DoRun(request);
            RecordProcessor();
        } catch (const QuilError& e) {
            RecordProcessor();
            if (i == retries) {
                // Taken as the error it is, not as the kind it may be derived as.
                lastTryError.emplace(e);
                return {};
            }
            passed = false;
        }
    }
    DoCleanup(request);
    // Cancellation outranks the verdict: a try that passed is still reported as canceled if the
    // request came before this point.
    if (cancelRequested.load(std::memory_order_acquire)) return Abort();
    return passed ? Pass() : Fail();
}

// Called after DoRun whether it returned or threw a QuilError, so that cpu is current when
// SetErrorObject writes it into the error text.
void Test::RecordProcessor() {
    cpu = dvmGetCurrentCPU();
    dbgprintf("current test running on CPU %d\n", cpu);
    // Whatever the try, the host or anyone bound the thread to meanwhile, it may run on every
    // processor the process may use again.
    dvmSetTaskAffinity(dvmGetCpuAvailMask());
}

// One bare try without device lock, retries, state changes or result XML; exceptions go straight
// to the caller.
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
    // A test may fail by returning false without setting an error. A placeholder is added then, so
    // that a failed result has at least one error element.
    if (result.FindObjects(xmldef::error).empty())
        result.AddObject(QuilError("Missing Error Description", "", "").GetXmlElement());
    return result.GetXmlString();
}

// Leaves percentComplete as last reported, so the result shows how far the run had come.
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
    // The output is handed over once: a second call without new output gives an empty output
    // element, whereas errorObject stays for it.
    ClearOutput();
    if (errorObject.name == xmldef::error) result.AddObject(errorObject);
    return result;
}

XmlObject Test::CreateEventObject(const std::string& tag) {
    XmlObject event;
    event.name = tag;
    event.ReserveAttributes(8);  // the seven below and a result's testTime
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
    // An empty total counts as complete, which also avoids dividing by zero. The division rounds
    // down: 1 of 3 gives 33.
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

// Joins device description, error text and processor, skipping empty parts with their commas.
// "Disk", "Read failed" and cpu 2 give "Disk, Read failed, Ran on CPU 2".
void Test::SetErrorObject(QuilError& error) {
    errorObject = error.GetXmlElement();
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
    // Must come before Fail, which would otherwise report the placeholder error.
    SetErrorObject(error);
    return Fail();
}
