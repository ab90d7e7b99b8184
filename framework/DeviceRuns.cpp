#include "framework/Device.h"

#include <cstdint>

#include "common/QuilError.h"
#include "common/StringUtil.h"
#include "common/TickTimer.h"
#include "common/Translator.h"
#include "common/xmldef.h"
#include "framework/ComponentLink.h"
#include "framework/Diagnosis.h"
#include "framework/Test.h"

namespace {

// How the event log names the state a run ended in. The state is an XML value and stays as it
// is; only the word a person reads is translated.
constexpr struct {
    // Compared by content with the currentState attribute of a test's result. The word beside it
    // is translated at lookup, since the table itself is built at compile time.
    const char* state;
    const char* word;
} endStateWords[] = {{xmldef::passed, TranslatableText("passed")},
                     {xmldef::failed, TranslatableText("failed")},
                     {xmldef::canceled, TranslatableText("canceled")},
                     {xmldef::blocked, TranslatableText("blocked")}};

std::string EndStateWord(const std::string& state) {
    for (const auto& entry : endStateWords)
        if (state == entry.state) return Translate(entry.word);
    // A state missing from the table, or an empty one, appears in the log unchanged.
    return state;
}

}  // namespace

std::string Device::RunTest(XmlObject& request) {
    const std::string testName = request.GetAttributeValue(xmldef::test, "");
    Test* test = FindTest(testName);
    if (test == nullptr) {
        QuilError error("Test not found", testName, "");
        error.CrossReference("frontEnd", "frontEnd");
        throw error;
    }
    const std::string labels = Label() + " - " + test->Label();
    WriteEventLog(Translate("Test Started"), labels);
    Initialize();
    const std::string result = test->Run(request);
    Uninitialize();
    const XmlObject parsed(result);
    const std::string state = parsed.GetAttributeValue(xmldef::currentState, "");
    WriteEventLog(Translate("Test") + " " + EndStateWord(state), labels + ";" + parsed.text);
    return result;
}

void Device::CancelTest(const XmlObject& request) {
    const std::string testName = request.GetAttributeValue(xmldef::test, "");
    Test* test = FindTest(testName);
    if (test == nullptr) throw QuilError("Test not found", testName, "");
    test->cancelRequested.store(true, std::memory_order_release);
}

std::string Device::RunDiagnosis(XmlObject& request) {
    XmlObject result;
    result.name = "diagnosisResult";
    result.SetAttribute(xmldef::device, name);
    result.SetAttribute(xmldef::caption,
                        strprintf(TranslateFormat("Device Diagnosis for %s").c_str(), Label().c_str()));
    const std::int64_t start = TickTimer::GetCurrentTimeInTicks();
    bool allPassed = true;
    bool anyUnavailable = false;
    for (std::size_t i = 0; i < diagnoses.size(); ++i) {
        Diagnosis* diagnosis = diagnoses[i];
        if (diagnosis == nullptr) continue;
        const std::string labels = Label() + " - " + diagnosis->Label();
        WriteEventLog(Translate("Diagnosis Started"), labels);
        const XmlObject outcome = diagnosis->Run(request);
        const std::string state = outcome.GetAttributeValue(xmldef::currentState, "");
        allPassed = allPassed && state == xmldef::passed;
        anyUnavailable = anyUnavailable || state == xmldef::unavailable;
        for (const XmlObject& child : outcome.children) result.AddObject(child);
        WriteEventLog(Translate("Diagnosis Finished"), labels);
        XmlObject progress;
        progress.name = "diagUpdate";
        progress.SetAttribute(xmldef::device, name);
        const unsigned n = static_cast<unsigned>(diagnoses.size());
        progress.SetAttribute(xmldef::percentComplete, std::to_string((100u * static_cast<unsigned>(i) + 100u) / n));
        ComponentLink::SendEvent(progress.GetXmlString());
    }
    result.SetAttribute(xmldef::currentState, anyUnavailable ? xmldef::unavailable : allPassed ? xmldef::passed : xmldef::failed);
    result.SetAttribute(xmldef::testTime, GetElapsedTimeString(TickTimer::SecondsSince(start)));
    return result.GetXmlString();
}
