#include "framework/TestRun.h"

#include <cctype>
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
#include "framework/Test.h"

namespace {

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

std::string TestRun::Run(XmlObject& request) {
    test.operationCaption.clear();
    test.superLedTest = request.GetAttributeValue(xmldef::superLedTest, "0") != "0";
    test.errorObject = XmlObject();
    if (test.device == nullptr) throw QuilError(errormessage::deviceNotFound, "", "");
    if (test.IsBlocked()) return Block();
    const DeviceLock lock(test.LocksDevice() ? test.device : nullptr);
    test.loop = atoi_clamped(request.GetAttributeValue(xmldef::loop, ""));
    test.recordNum = atoi_clamped(request.GetAttributeValue(xmldef::recordNum, ""));
    test.cancelRequested.store(false, std::memory_order_release);
    Begin();
    try {
        return RunTries(request);
    } catch (...) {
        const ExceptionDescription caught = DescribeCurrentException();
        using Kind = ExceptionDescription::Kind;
        // A warning is no error of the run: like anything else unexpected, it is not named.
        if (caught.error == nullptr) return HandleError(caught.kind == Kind::warning ? "" : std::string(caught.text));
        QuilError error(*caught.error);
        if (test.device && caught.kind != Kind::frontendError)
            error.CrossReference(test.device->GetClassName(), test.name);
        else
            error.CrossReference("frontEnd", "frontEnd");
        SetErrorObject(error);
        return Fail();
    }
}

std::string TestRun::RunTries(XmlObject& request) {
    const std::string retryText = request.GetAttributeValue(xmldef::retries, "1");
    test.retries =
        !retryText.empty() && std::isdigit(static_cast<unsigned char>(retryText[0])) ? atoi_clamped(retryText) : 1;
    if (test.romTest) test.retries = 0;
    if (test.retries > 5) throw FrontendError(Translate("Parameter outside acceptable range"), "");
    test.startTicks = TickTimer::GetCurrentTimeInTicks();
    test.DoSetup(request);
    test.cpu = 0;
    dbgprintf("%s\n", request.GetXmlString().c_str());
    test.SetParameters();
    test.parameters.Parse(request);
    bool passed = false;
    for (int i = 0; i <= test.retries && !passed; ++i) {
        test.currentTry = i + 1;
        request.SetAttribute(xmldef::currentTry, std::to_string(test.currentTry));
        ClearOutput();
        if (test.cancelRequested.load(std::memory_order_acquire)) break;
        try {
            passed = test.DoRun(request);
            RecordProcessor();
        } catch (const QuilError& e) {
            RecordProcessor();
            if (i == test.retries) throw QuilError(e);
            passed = false;
        }
    }
    test.DoCleanup(request);
    if (test.cancelRequested.load(std::memory_order_acquire)) return Abort();
    return passed ? Pass() : Fail();
}

void TestRun::RecordProcessor() {
    test.cpu = dvmGetCurrentCPU();
    dbgprintf("current test running on CPU %d\n", test.cpu);
    // Whatever the try, the host or anyone bound the thread to meanwhile, it may run on every
    // processor the process may use again.
    dvmSetTaskAffinity(dvmGetCpuAvailMask());
}

bool TestRun::DirectDoRun(const XmlObject& request) {
    test.SetParameters();
    test.parameters.Parse(request);
    return test.DoRun(request);
}

void TestRun::Begin() {
    test.state = xmldef::running;
    SetProgress(0, 100);
}

std::string TestRun::Pass() {
    test.state = xmldef::passed;
    SetProgress(100, 100);
    return GetTestResult().GetXmlString();
}

std::string TestRun::Fail() {
    test.state = xmldef::failed;
    SetProgress(100, 100);
    XmlObject result = GetTestResult();
    if (result.FindObjects(xmldef::error).empty())
        result.AddObject(XmlObject(QuilError("Missing Error Description", "", "").GetXml()));
    return result.GetXmlString();
}

std::string TestRun::Abort() {
    test.state = xmldef::canceled;
    return GetTestResult().GetXmlString();
}

std::string TestRun::Block() {
    test.state = xmldef::blocked;
    SetProgress(0, 100);
    ClearOutput();
    return GetTestResult().GetXmlString();
}

XmlObject TestRun::GetTestResult() {
    XmlObject result = CreateEventObject(xmldef::testResult);
    result.SetAttribute(xmldef::testTime, GetElapsedTimeString(TickTimer::SecondsSince(test.startTicks)));
    XmlObject outputElement;
    outputElement.name = xmldef::output;
    outputElement.text = test.output.str();
    result.AddObject(std::move(outputElement));
    ClearOutput();
    if (test.errorObject.name == xmldef::error) result.AddObject(test.errorObject);
    return result;
}

XmlObject TestRun::CreateEventObject(const std::string& tag) {
    XmlObject event;
    event.name = tag;
    if (test.device) event.SetAttribute(xmldef::device, test.device->name);
    event.SetAttribute(xmldef::test, test.name);
    event.SetAttribute(xmldef::percentComplete, std::to_string(test.percentComplete));
    event.SetAttribute(xmldef::currentState, test.state);
    event.SetAttribute(xmldef::loop, std::to_string(test.loop));
    event.SetAttribute(xmldef::recordNum, std::to_string(test.recordNum));
    event.SetAttribute(xmldef::OperationCaption, test.operationCaption);
    return event;
}

void TestRun::SendProgress() {
    ComponentLink::SendEvent(CreateEventObject(xmldef::diagUpdate).GetXmlString());
}

void TestRun::SetProgress(unsigned done, unsigned total) {
    test.percentComplete = static_cast<std::int32_t>(total == 0 ? 100u : (done * 100u) / total);
    SendProgress();
}

void TestRun::SetOperationCaption(const std::string& newCaption) {
    test.operationCaption = newCaption;
    SendProgress();
}

void TestRun::ClearOutput() {
    test.output.clear();
}

void TestRun::SetErrorObject(QuilError& error) {
    test.errorObject = XmlObject(error.GetXml());
    std::string text;
    if (test.device) {
        text = test.device->description;
        if (!text.empty()) text += ", ";
    }
    if (!test.errorObject.text.empty()) text += test.errorObject.text + ", ";
    text += Translate("Ran on CPU ") + std::to_string(test.cpu);
    test.errorObject.text = text;
}

std::string TestRun::HandleError(std::string text) {
    const std::string detail = (test.device ? test.device->name + ", " : std::string()) + test.name + ", " + text;
    QuilError error(errormessage::internalError, detail, "");
    error.CrossReference("frontEnd", "frontEnd");
    SetErrorObject(error);
    return Fail();
}
