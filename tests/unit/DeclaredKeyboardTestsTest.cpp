// The keyboard tests that are declared without a procedure: a run fails at once, whatever the
// retries; a device describes them like any other test; a state file keeps them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <typeinfo>

#include "common/XmlObject.h"
#include "component/StateFile.h"
#include "component/kbTestComponent.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/ProgrammableKeysTest.h"
#include "keyboard/tests/SingleKeyTest.h"
#include "keyboard/tests/kbCollapseTest.h"
#include "support/SampleClasses.h"

namespace {

// What is expected of one test class, and how to make an object of it. create accepts a null
// device, which the description test passes.
struct Declared {
    const char* className;
    const char* name;
    const char* caption;
    const char* description;
    Test* (*create)(kbDevice*);
};

const Declared declared[] = {
    {"ProgrammableKeysTest", "programmableKeysTest", "Programmable Keys Test", "Tests the Programmable Keys",
     [](kbDevice* device) -> Test* { return new ProgrammableKeysTest(device); }},
    {"SingleKeyTest", "singleKeyTest", "Single Key Test", "Tests a single keypress",
     [](kbDevice* device) -> Test* { return new SingleKeyTest(device); }},
    {"kbCollapseTest", "kbCollapseTest", "Collapse Test", "Tests the operation of a portable PC keyboard cover",
     [](kbDevice* device) -> Test* { return new kbCollapseTest(device); }},
};

// An event callback that gives no answer to any event.
char* Ignore(const char*) { return nullptr; }

// The keyboard, holding the three tests, in the component.
class DeclaredKeyboardTests : public ::testing::Test {
protected:
    void SetUp() override {
        component.SetEventCallback(&Ignore);
        // The global points at a member of this fixture, so TearDown has to clear it before the
        // component is destroyed.
        pTestComponent = &component;
        keyboard = new kbDevice();
        // The name by which the runTest command and FindDevice address the keyboard.
        keyboard->name = "keyboard0";
        component.devices.insert(keyboard);
        for (const Declared& test : declared) keyboard->AddTest(test.create(keyboard));
    }
    void TearDown() override { pTestComponent = nullptr; }

    kbTestComponent component;
    kbDevice* keyboard = nullptr;
};

}  // namespace

TEST_F(DeclaredKeyboardTests, ARunWithFiveRetriesTriesOnceAndFails) {
    for (const Declared& test : declared) {
        // Asks for 5 retries, so a test that failed in the ordinary way could be tried again;
        // currentTry staying at 1 shows that the failure ended the run.
        XmlObject command(std::string("<runTest device=\"keyboard0\" test=\"") + test.name + "\" retries=\"5\"/>");
        const XmlObject result(component.RunTest(command));
        EXPECT_EQ(result.GetAttributeValue("currentState", ""), "failed") << test.name;
        EXPECT_EQ(keyboard->FindTest(test.name)->currentTry, 1) << test.name;
        const XmlObject* error = result.FindFirstMatch("error", "");
        ASSERT_NE(error, nullptr) << test.name;
        EXPECT_EQ(error->GetAttributeValue("key", ""), "Corvel Diagnostics internal error");
        // The subject joins device, test and a third part that is empty here, hence the trailing
        // comma and space, as in "keyboard0, singleKeyTest, ".
        EXPECT_EQ(error->GetAttributeValue("subject", ""), std::string("keyboard0, ") + test.name + ", ");
    }
}

TEST_F(DeclaredKeyboardTests, ADeviceDescribesThemWithTheirFlagsAndTheBuiltInRetries) {
    for (const Declared& test : declared) {
        // A new device for each test, so that the first match for "test" in its description is the
        // one just added.
        SampleDevice device("holder");
        // The callback runs inside device.ID() below. It refers to device and test by reference,
        // which both last until the end of the pass.
        device.doId = [&](XmlObject& element, bool) { device.AddTestAndId(test.create(nullptr), element); };
        const XmlObject described(device.ID(false));
        const XmlObject* element = described.FindFirstMatch("test", "");
        ASSERT_NE(element, nullptr) << test.name;
        // The whole text is compared, so the order of the attributes counts as well as their
        // values. The retries parameter, 0 to 5 with a default of 1, is part of it although the
        // table does not mention it.
        EXPECT_EQ(element->GetXmlString(),
                  std::string("<test name=\"") + test.name + "\" caption=\"" + test.caption + "\" description=\"" +
                      test.description +
                      "\" interactive=\"1\" requiresMedia=\"0\" requiresEquipment=\"0\" quick=\"0\" complete=\"1\" "
                      "requiresWindow=\"0\" localOnly=\"0\" singleThread=\"1\" destructive=\"0\" romTest=\"0\" "
                      "fieldtest=\"1\"><parameter name=\"retries\" caption=\"Retries\" "
                      "description=\"Number of retries if test fails\" type=\"int\" min=\"0\" max=\"5\" "
                      "defaultValue=\"1\"/><_/></test>");
    }
}

TEST_F(DeclaredKeyboardTests, AStateFileKeepsThemWithTheirClass) {
    // The process id keeps test processes that run at the same time from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kestrin-declared-" + std::to_string(::getpid()) + ".state");
    ASSERT_TRUE(StateFile::Save(component, path));
    std::unique_ptr<TestComponent> restored(StateFile::Restore(path));
    // Removed as soon as it has been read, before the assertions below can leave the test early.
    std::filesystem::remove(path);
    ASSERT_NE(restored, nullptr);
    Device* device = restored->FindDevice("keyboard0");
    ASSERT_NE(device, nullptr);
    for (const Declared& test : declared) {
        // The leading :: is needed: inside a fixture, plain Test means ::testing::Test, the base
        // class.
        const ::Test* original = keyboard->FindTest(test.name);
        const ::Test* back = device->FindTest(test.name);
        ASSERT_NE(back, nullptr) << test.name;
        // typeid of the dereferenced pointers gives the class of the objects themselves, so a test
        // restored as a mere base class would fail here.
        EXPECT_EQ(typeid(*back), typeid(*original)) << test.name;
        EXPECT_STREQ(back->GetRealClassName(), test.className);
        // The restored test must point to the restored device, not to the keyboard it was saved
        // from.
        EXPECT_EQ(back->device, device);
        // The description carries the name, caption, description and every flag.
        EXPECT_EQ(back->GetXmlString(), original->GetXmlString());
        EXPECT_EQ(back->caption, test.caption);
    }
}
