// A test's description, copies and parameters.

#include "framework/Test.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "common/XmlObject.h"
#include "framework/ConcurrentPrompt.h"
#include "framework/Prompt.h"
#include "support/SampleClasses.h"

namespace {

// A parameter type for the tests: remembers the values it was given.
class TextParameter : public Parameter {
public:
    using Parameter::Parameter;
    void CopyFromPointer(const Persistent*) override {}
    const char* GetRealClassName() const override { return "TextParameter"; }
    Persistent* CreateCopy() const override { return new TextParameter(*this); }
    // Appends instead of overwriting, so a test sees how often a value was set as well as what it
    // was.
    void SetValue(std::string value) override { values.push_back(value); }
    std::string GetDefaultValue() override { return "none"; }
    std::string GetType() override { return "string"; }
    std::vector<std::string> values;
};

// The order in which the flags must appear in a test's XML; the positions are checked, not just
// the names.
const char* const flagOrder[] = {"interactive", "requiresMedia", "requiresEquipment", "quick",
                                 "complete", "requiresWindow", "localOnly", "singleThread",
                                 "destructive", "romTest", "fieldtest"};

}  // namespace

TEST(TestObject, DescriptionWithAllFlagsClear) {
    SampleTest test("ledTest", nullptr);
    test.caption = "Full LED Test";
    test.description = "Tests the LEDs";
    const XmlObject element(test.GetXmlString());
    EXPECT_EQ(element.name, "test");
    const auto& attributes = element.Attributes();
    // Three texts and eleven flags make exactly 14, which also proves that no optional attribute
    // was written.
    ASSERT_EQ(attributes.size(), 3u + std::size(flagOrder));
    EXPECT_EQ(attributes[0], std::make_pair(std::string("name"), std::string("ledTest")));
    EXPECT_EQ(attributes[1].second, "Full LED Test");
    EXPECT_EQ(attributes[2].second, "Tests the LEDs");
    for (std::size_t i = 0; i < std::size(flagOrder); ++i) {
        // The flags start at index 3, after name, caption and description.
        EXPECT_EQ(attributes[3 + i].first, flagOrder[i]);
        EXPECT_EQ(attributes[3 + i].second, "0");
    }
    // The retries parameter comes first and the test's own parameter list second. The list is
    // present even when it is empty, and its element reads back without a name.
    ASSERT_EQ(element.children.size(), 2u);
    EXPECT_EQ(element.children[0].GetXmlString(),
              "<parameter name=\"retries\" caption=\"Retries\" description=\"Number of retries if test fails\" "
              "type=\"int\" min=\"0\" max=\"5\" defaultValue=\"1\"/>");
    EXPECT_EQ(element.children[1].name, "");
    EXPECT_TRUE(element.children[1].children.empty());
}

TEST(TestObject, OptionalAttributesAppearOnlyWhenSet) {
    SampleTest test("t", nullptr);
    test.interactive = test.romTest = test.fieldtest = true;
    test.runMeNow = true;
    test.disableUITime = 30;
    test.unavailable = "no keyboard";
    XmlObject element(test.GetXmlString());
    EXPECT_EQ(element.GetAttributeValue("interactive", ""), "1");
    EXPECT_EQ(element.GetAttributeValue("fieldtest", ""), "1");
    EXPECT_EQ(element.GetAttributeValue("quick", ""), "0");
    EXPECT_EQ(element.GetAttributeValue("runMeNow", ""), "1");
    EXPECT_EQ(element.GetAttributeValue("disableUITime", ""), "30");
    EXPECT_EQ(element.GetAttributeValue("unavailable", ""), "no keyboard");
    // Setting romTest removed the retries parameter, so the parameter list is the only child left.
    ASSERT_EQ(element.children.size(), 1u) << "a ROM test offers no retries";
    EXPECT_EQ(element.children[0].name, "");
    // Only a positive time is written; zero and negative values leave the attribute out.
    for (int time : {0, -5}) {
        test.disableUITime = time;
        EXPECT_FALSE(XmlObject(test.GetXmlString()).HasAttribute("disableUITime")) << time;
    }
    test.runMeNow = false;
    test.unavailable.clear();
    element = XmlObject(test.GetXmlString());
    EXPECT_FALSE(element.HasAttribute("runMeNow"));
    EXPECT_FALSE(element.HasAttribute("unavailable"));
}

TEST(TestObject, ParametersAreDescribedAndTakeTheirValuesFromTheRequest) {
    // The parameters are declared before the test, so they outlive it; the test's list holds plain
    // pointers to them.
    TextParameter speed("speed", "Speed", "How fast");
    TextParameter twin("speed", "Again", "Same name");
    TextParameter mode("mode", "Mode", "Which mode");
    SampleTest test("t", nullptr);
    test.AddParameter(&speed);
    test.AddParameter(&twin);
    test.AddParameter(&mode);
    const XmlObject element(test.GetXmlString());
    // Without limits the description has no min or max, unlike the int parameter for retries.
    EXPECT_EQ(element.children.back().children.at(0).GetXmlString(),
              "<parameter name=\"speed\" caption=\"Speed\" description=\"How fast\" type=\"string\" "
              "defaultValue=\"none\"/>");
    // Values are matched by name, so both parameters called "speed" receive "fast". The request
    // doesn't mention "mode", which is given an empty string and not its default "none".
    test.DirectDoRun(XmlObject("<runTest speed=\"fast\"/>"));
    EXPECT_EQ(speed.values, std::vector<std::string>{"fast"});
    EXPECT_EQ(twin.values, std::vector<std::string>{"fast"});
    EXPECT_EQ(mode.values, std::vector<std::string>{""});
    {
        // The copied list holds the same pointers and is destroyed at the end of this block. The
        // parameters live on the stack, so a list that deleted them would break the check that
        // follows.
        ParameterList copy(test.parameters);
        EXPECT_EQ(copy.parameters, test.parameters.parameters);
    }
    EXPECT_EQ(test.parameters.parameters.at(0)->GetName(), "speed") << "a list never destroys its parameters";
    EXPECT_EQ(ParameterList().ToXml().GetXmlString(), "<_/>");
}

TEST(TestObject, CopiesKeepStateButHaveTheirOwnPromptAndNoOutput) {
    SampleDevice device("kb0");
    TextParameter speed("speed", "Speed", "How fast");
    SampleTest test("t", &device);
    test.AddParameter(&speed);
    test.state = "failed";
    test.interactive = true;
    test.errorObject = XmlObject("<error key=\"k\"/>");
    test.output << "some output";
    test.cpu = 3;
    std::vector<std::string> options{"Yes"};
    // This prompt is built around the original test, so a copy must not take it over; the copy's
    // list is expected to be empty.
    test.concurrentPrompts.push_back(new ConcurrentPrompt(&test, "q", options, "button", "500", "200"));
    std::unique_ptr<Persistent> copy(test.CreateCopy());
    auto& copied = static_cast<SampleTest&>(*copy);
    EXPECT_EQ(copied.state, "failed");
    EXPECT_TRUE(copied.interactive);
    EXPECT_EQ(copied.errorObject.GetXmlString(), "<error key=\"k\"/>");
    EXPECT_EQ(copied.cpu, 3);
    EXPECT_EQ(copied.device, &device);
    // Output belongs to the run that produced it, so the copy starts with an empty stream although
    // state and error are carried over.
    EXPECT_EQ(copied.output.str(), "");
    EXPECT_TRUE(copied.concurrentPrompts.empty());
    // Each test has a prompt object of its own, whereas the parameters are shared: the two lists
    // hold equal pointers.
    EXPECT_NE(copied.prompt, test.prompt);
    EXPECT_EQ(copied.parameters.parameters, test.parameters.parameters);
}

TEST(TestObject, ATestCopiedIntoEndsAsACopyWouldBe) {
    SampleTest test("mine", nullptr);
    // The target begins with output and a prompt of its own, so the test can tell whether copying
    // into it clears them.
    test.output << "old output";
    std::vector<std::string> options{"Yes"};
    test.concurrentPrompts.push_back(new ConcurrentPrompt(&test, "q", options, "button", "500", "200"));
    SampleDevice device("kb0");
    TextParameter speed("speed", "Speed", "How fast");
    SampleTest source("t", &device);
    source.AddParameter(&speed);
    source.caption = "Caption";
    source.description = "Description";
    source.state = "failed";
    source.errorObject = XmlObject("<error key=\"k\"/>");
    source.operationCaption = "step";
    source.unavailable = "no";
    source.interactive = source.quick = source.runMeNow = source.superLedTest = true;
    // The numbers differ from one another, so a value copied into the wrong member would show up
    // in the comparison below.
    source.retries = 2;
    source.currentTry = 3;
    source.loop = 4;
    source.recordNum = 5;
    source.cancelRequested = true;
    source.percentComplete = 60;
    source.cpu = 7;
    source.disableUITime = 8;
    source.startTicks = 9;
    test.CopyFromPointer(&source);
    // A new copy of the same source serves as the yardstick: assigning over an existing test must
    // end in the state that copying gives.
    std::unique_ptr<Persistent> copy(source.CreateCopy());
    const auto& expected = static_cast<SampleTest&>(*copy);
    // The XML covers only the description, so the state of the run is compared member by member
    // afterwards.
    EXPECT_EQ(test.GetXmlString(), expected.GetXmlString());
    EXPECT_EQ(test.name, "t");
    EXPECT_EQ(test.device, &device);
    EXPECT_EQ(test.state, "failed");
    EXPECT_EQ(test.errorObject.GetXmlString(), expected.errorObject.GetXmlString());
    EXPECT_EQ(test.operationCaption, "step");
    EXPECT_EQ(test.unavailable, "no");
    EXPECT_TRUE(test.runMeNow);
    EXPECT_TRUE(test.superLedTest);
    // loop and recordNum are read with load() because a tuple can't copy the atomic objects
    // themselves.
    EXPECT_EQ(std::make_tuple(test.retries, test.currentTry, test.loop.load(), test.recordNum.load(),
                              test.percentComplete, test.cpu, test.disableUITime, test.startTicks),
              std::make_tuple(2, 3, 4, 5, 60, 7, 8, std::int64_t{9}));
    EXPECT_TRUE(test.cancelRequested);
    EXPECT_EQ(test.parameters.parameters, source.parameters.parameters);
    EXPECT_EQ(test.output.str(), "");
    EXPECT_TRUE(test.concurrentPrompts.empty());
    ASSERT_NE(test.prompt, nullptr);
    EXPECT_NE(test.prompt, source.prompt);
}
