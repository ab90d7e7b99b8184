// Diagnoses: the result element, every kind of error, the reporting operations, and the
// device running all of its diagnoses.

#include "framework/Diagnosis.h"

#include <gtest/gtest.h>

#include "common/QuilError.h"
#include "common/XmlObject.h"
#include "support/SampleClasses.h"

namespace {

std::vector<std::string> events;
char* Record(const char* xml) {
    events.emplace_back(xml);
    return nullptr;
}

// Lets each test supply the body of Diagnose as a lambda. The object passes itself along, so the
// script can call reporting operations such as AddInfo on the diagnosis that is running.
class ScriptedDiagnosis : public Diagnosis {
public:
    using Diagnosis::Diagnosis;
    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "ScriptedDiagnosis"; }
    Persistent* CreateCopy() const override { return new ScriptedDiagnosis(*this); }
    void Diagnose(XmlObject& request, XmlObject& result) override { diagnose(*this, request, result); }
    // Used when a test sets no script: the diagnosis passes without findings.
    std::function<void(ScriptedDiagnosis&, XmlObject&, XmlObject&)> diagnose = [](auto&, auto&, XmlObject& result) {
        result.SetAttribute("currentState", "passed");
    };
};

// Neither text nor a std::exception, so a handler can learn nothing from it but that something was
// thrown.
struct Unrelated {};

// The device is a member and so is built before SetUp publishes the component, and it is destroyed
// before the component, which is declared first. The names set here come back in the elements the
// tests compare.
class DiagnosisTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        component.componentName = "libkestrin.so";
        component.SetEventCallback(&Record);
        pTestComponent = &component;
    }
    void TearDown() override { pTestComponent = nullptr; }
    SampleComponent component;
    SampleDevice device{"Keyboard0"};
};

// Uses at(), so a result without an error throws and fails the test instead of reading past the
// end of the list.
const XmlObject& ErrorOf(const XmlObject& result) { return *result.FindObjects("error").at(0); }

}  // namespace

// A QuilError keeps its own key and subject and refers to the device. Anything else becomes an
// internal error that refers to the front end, with a subject built from device, diagnosis and the
// thrown text: "Keyboard0, D1, bad reply". Where there is no text, as with Unrelated, the subject
// ends after D1.
TEST_F(DiagnosisTest, EveryExceptionKindBecomesAFailedOutcomeWithItsSubject) {
    const struct {
        std::function<void()> raise;
        std::string key;
        std::string subject;
        std::string referenceClass;
    } cases[] = {
        {[] { throw QuilError("Fan stopped", "fan", ""); }, "Fan stopped", "fan", "device"},
        {[] { throw "bad reply"; }, "Corvel Diagnostics internal error", "Keyboard0, D1, bad reply", "frontEnd"},
        {[] { throw std::string("text"); }, "Corvel Diagnostics internal error", "Keyboard0, D1, text", "frontEnd"},
        {[] { throw std::runtime_error("what"); }, "Corvel Diagnostics internal error", "Keyboard0, D1, what", "frontEnd"},
        {[] { throw Unrelated(); }, "Corvel Diagnostics internal error", "Keyboard0, D1", "frontEnd"},
    };
    for (const auto& c : cases) {
        ScriptedDiagnosis diagnosis("D1", &device);
        diagnosis.diagnose = [&](auto& self, auto&, XmlObject& result) {
            // Reported before the throw, so the result must hold two children: this finding first,
            // then the error.
            self.AddInfo(result, "found before", nullptr);
            c.raise();
        };
        XmlObject request("<runDiagnosis/>");
        const XmlObject result = diagnosis.Run(request);
        EXPECT_EQ(result.GetAttributeValue("currentState", ""), "failed") << c.key;
        ASSERT_EQ(result.children.size(), 2u);
        EXPECT_EQ(result.children[0].name, "info") << "findings before the error stay";
        EXPECT_EQ(ErrorOf(result).GetAttributeValue("key", ""), c.key);
        EXPECT_EQ(ErrorOf(result).GetAttributeValue("subject", ""), c.subject);
        EXPECT_EQ(ErrorOf(result).FindFirstMatch("crossReference", "")->GetAttributeValue("class", ""), c.referenceClass);
        // The time is recorded even when the diagnosis ends with an exception.
        EXPECT_TRUE(result.HasAttribute("testTime"));
    }
}

// With neither device nor component there is nothing to diagnose, so Run reports the error without
// calling the script. Component and device are then taken from the request, whereas the diagnosis
// name D1 comes from the object, as the request has none.
TEST_F(DiagnosisTest, WithoutDeviceOrComponentTheRequestNamesThem) {
    pTestComponent = nullptr;
    ScriptedDiagnosis diagnosis("D1", nullptr);
    bool diagnosed = false;
    diagnosis.diagnose = [&](auto&, auto&, auto&) { diagnosed = true; };
    XmlObject request("<runDiagnosis component=\"c.so\" device=\"kb3\"/>");
    const XmlObject result = diagnosis.Run(request);
    EXPECT_FALSE(diagnosed);
    EXPECT_EQ(result.GetAttributeValue("component", ""), "c.so");
    EXPECT_EQ(result.GetAttributeValue("device", ""), "kb3");
    EXPECT_EQ(result.GetAttributeValue("diagnosis", ""), "D1");
    EXPECT_EQ(ErrorOf(result).GetAttributeValue("key", ""), "Device not found");
    EXPECT_EQ(ErrorOf(result).FindFirstMatch("crossReference", "")->GetAttributeValue("name", ""), "frontEnd");
}

TEST_F(DiagnosisTest, ReportingOperationsBuildTheirElements) {
    SampleDevice other("Mouse0");
    ScriptedDiagnosis diagnosis("D1", &device);
    diagnosis.diagnose = [&](ScriptedDiagnosis& self, auto&, XmlObject& result) {
        // Without a device the action names the diagnosis's own one, Keyboard0. With two devices,
        // as in the next call, the first becomes device and the second subDevice.
        self.AddAction(result, "replace", "Replace it", nullptr, nullptr);
        self.AddAction(result, "reseat", "Reseat", &other, &device);
        self.AddInfo(result, "All fine", nullptr);
        self.AddFormattedTextFile(result, "/tmp/report.txt");
        self.AddWarning(result, "Warm", "fan");
        self.AddError(result, "Broken", "fan", nullptr);
        result.SetAttribute("currentState", "failed");
    };
    XmlObject request("<runDiagnosis/>");
    const XmlObject result = diagnosis.Run(request);
    // Each operation adds one child in the order of the calls, so the indexes below follow the
    // script line by line.
    ASSERT_EQ(result.children.size(), 6u);
    XmlObject first = result.children[0];
    EXPECT_EQ(first.GetXmlString(), "<deviceAction caption=\"Replace it\" component=\"libkestrin.so\" device=\"Keyboard0\"><replace/></deviceAction>");
    EXPECT_EQ(result.children[1].GetAttributeValue("device", ""), "Mouse0");
    EXPECT_EQ(result.children[1].GetAttributeValue("subDevice", ""), "Keyboard0");
    EXPECT_EQ(result.children[2].GetXmlString(), "<info component=\"libkestrin.so\" device=\"Keyboard0\" caption=\"All fine\"/>");
    EXPECT_EQ(result.children[3].GetXmlString(), "<formattedTextFile filename=\"/tmp/report.txt\"/>");
    EXPECT_EQ(result.children[4].name, "warning");
    EXPECT_EQ(result.children[5].GetAttributeValue("key", ""), "Broken");
    // The flag stays on the diagnosis after the run, so a caller can still see that an error was
    // reported.
    EXPECT_TRUE(diagnosis.errorReported);
}

// A failure after unavailable does not replace it, an empty state counts as failed, and a device
// without diagnoses passes. Progress is rounded down: after one, two and three of three diagnoses
// it is 33, 66 and 100.
TEST_F(DiagnosisTest, DeviceMergesOutcomesReportsProgressAndTheOverallState) {
    const struct {
        std::vector<std::string> states;
        std::string overall;
        std::vector<std::string> progress;
    } cases[] = {
        {{"passed", "unavailable", "failed"}, "unavailable", {"33", "66", "100"}},
        {{"passed", ""}, "failed", {"50", "100"}},
        {{"passed"}, "passed", {"100"}},
        {{}, "passed", {}},
    };
    for (const auto& c : cases) {
        events.clear();
        SampleDevice target("kb0");
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            auto* diagnosis = new ScriptedDiagnosis("d" + std::to_string(i), &target);
            diagnosis->diagnose = [state = c.states[i]](auto& self, auto&, XmlObject& result) {
                // One finding per diagnosis, so the number of children shows that the outcomes
                // were merged and none was lost.
                self.AddInfo(result, "from " + self.name, nullptr);
                result.SetAttribute("currentState", state);
            };
            target.AddDiagnosis(diagnosis);
        }
        XmlObject request("<runDiagnosis device=\"kb0\"/>");
        const XmlObject result(target.RunDiagnosis(request));
        EXPECT_EQ(result.GetAttributeValue("currentState", ""), c.overall);
        EXPECT_EQ(result.GetAttributeValue("caption", ""), "Device Diagnosis for Device");
        EXPECT_EQ(result.children.size(), c.states.size());
        std::vector<std::string> progress;
        for (const std::string& event : events)
            if (XmlObject(event).name == "diagUpdate") progress.push_back(XmlObject(event).GetAttributeValue("percentComplete", ""));
        EXPECT_EQ(progress, c.progress);
        // Each diagnosis causes three events, one of them the diagUpdate counted above: three
        // diagnoses give nine, none gives none.
        EXPECT_EQ(events.size(), c.states.size() * 3);
    }
}
