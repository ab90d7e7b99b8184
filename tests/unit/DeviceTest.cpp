// Devices: unique naming, the device description, tests and interfaces.

#include "framework/Device.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "common/DebugOutput.h"
#include "common/QuilError.h"
#include "common/Translator.h"
#include "common/XmlObject.h"
#include "framework/Diagnosis.h"
#include "support/CapturedStream.h"
#include "support/SampleClasses.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

// Record is passed on as a plain function and has no object to keep state in, so the captured XML
// sits at namespace scope. SetUp and the looping tests clear it, because checks such as
// events.size() == 1 would otherwise count events of an earlier test or case.
std::vector<std::string> events;
char* Record(const char* xml) {
    events.emplace_back(xml);
    return nullptr;
}

// The smallest diagnosis that can be created: it reports passed and nothing else. The tests use it
// where only the presence of a diagnosis counts, and as an object of a foreign class to copy from.
class NoFindings : public Diagnosis {
public:
    using Diagnosis::Diagnosis;
    void CopyFromPointer(const Persistent* other) override { CopyFromPointerAs(*this, other); }
    const char* GetRealClassName() const override { return "NoFindings"; }
    Persistent* CreateCopy() const override { return new NoFindings(*this); }
    void Diagnose(XmlObject&, XmlObject& result) override { result.SetAttribute("currentState", "passed"); }
};

// Each test gets a fresh component, published through the global pTestComponent. A test that needs
// other conditions changes the component or the pointer itself, and does so before the step it
// checks.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        component.SetEventCallback(&Record);
        pTestComponent = &component;
    }
    // Runs before the component member is destroyed, so the global pointer does not outlive what
    // it points to. Debug output is switched off here as well, in case an exception left Named
    // early.
    void TearDown() override {
        pTestComponent = nullptr;
        EnableDebugOutput(false);
    }
    // The name a new device asking for requested gets, and the debug output of naming it.
    std::pair<std::string, std::string> Named(const std::string& requested) {
        EnableDebugOutput(true);
        CapturedStream standardError(STDERR_FILENO);
        // The device must be created while debug output is on and standard error is captured, as
        // the renaming message is written during construction. It is a local that ends with this
        // call, so the name it was given is free again for the next one.
        SampleDevice device(requested, true);
        const std::string debug = standardError.Text();
        EnableDebugOutput(false);
        return {device.name, debug};
    }
    SampleComponent component;
};

}  // namespace

// Keyboard7 loses its trailing digit, Keyboard0 is taken by the component, and so the device
// becomes Keyboard1. Once Keyboard1 is inserted too, a plain Keyboard gets the next free number,
// 2.
TEST_F(DeviceTest, UniqueNamesCutTrailingDigitsAndTakeTheSmallestFreeNumber) {
    component.devices.insert(new SampleDevice("Keyboard0"));
    EXPECT_EQ(Named("Keyboard7"), std::make_pair(std::string("Keyboard1"),
                                                 std::string("Device name changed from Keyboard7 to Keyboard1\n")));
    component.devices.insert(new SampleDevice("Keyboard1"));
    EXPECT_EQ(Named("Keyboard").first, "Keyboard2");
    // A name made of digits alone is not cut down to nothing: 123 stays whole and gets the number
    // 0 appended. An empty name ends up as the number alone.
    EXPECT_EQ(Named("123").first, "1230");
    EXPECT_EQ(Named("").first, "0");
}

// In the catalog the requested name stays and nothing is logged. Without a component there are no
// names to compare with, so no number is appended, but trailing digits are still cut: Keyboard7
// becomes Keyboard, and that change is logged.
TEST_F(DeviceTest, CatalogAndMissingComponentKeepTheName) {
    component.inCatalog = true;
    EXPECT_EQ(Named("Keyboard"), std::make_pair(std::string("Keyboard"), std::string()));
    component.inCatalog = false;
    pTestComponent = nullptr;
    EXPECT_EQ(Named("Keyboard"), std::make_pair(std::string("Keyboard"), std::string()));
    EXPECT_EQ(Named("Keyboard7"), std::make_pair(std::string("Keyboard"),
                                                 std::string("Device name changed from Keyboard7 to Keyboard\n")));
}

// The XML is compared as a whole, so the order is part of the check: the device's own attributes,
// then what doId adds, then diagnosable, then the property and interface children.
TEST_F(DeviceTest, DescriptionListsAttributesPropertiesInterfacesAndLogsTheDiscovery) {
    SampleDevice device("Keyboard0");
    // An empty caption still appears as an attribute, while the discovery event falls back to the
    // device name, giving "Keyboard0 - PS/2".
    device.caption = "";
    device.description = "PS/2";
    device.doId = [](XmlObject& element, bool) { element.SetAttribute("category", "Input"); };
    device.AddProperty(new Property("Speed", "Speed", "30.0rps"));
    // Roles 0 to 2 are written as parent, child and sibling. Role 3 has no such word, so its
    // element carries no role attribute at all.
    for (int role : {0, 1, 2, 3})
        device.AddInterface("i" + std::to_string(role), "c", "d", static_cast<InterfaceRole>(role));
    const XmlObject element(device.ID(false));
    EXPECT_EQ(element.GetXmlString(),
              "<device name=\"Keyboard0\" class=\"device\" caption=\"\" description=\"PS/2\" category=\"Input\" "
              "diagnosable=\"0\">"
              "<property name=\"Speed\" caption=\"Speed\" value=\"30.0rps\" techDetail=\"0\"/>"
              "<interface name=\"i0\" caption=\"c\" description=\"d\" role=\"parent\"/>"
              "<interface name=\"i1\" caption=\"c\" description=\"d\" role=\"child\"/>"
              "<interface name=\"i2\" caption=\"c\" description=\"d\" role=\"sibling\"/>"
              "<interface name=\"i3\" caption=\"c\" description=\"d\"/></device>");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(XmlObject(events[0]).GetAttributeValue("caption", ""), "Device Discovered");
    EXPECT_EQ(XmlObject(events[0]).GetAttributeValue("description", ""), "Keyboard0 - PS/2");
    // The counters show that one full description initialises and uninitialises the device exactly
    // once. They are read before the catalog call below, which must leave the first one at 1.
    EXPECT_EQ(device.initialized, 1);
    EXPECT_EQ(device.uninitialized, 1);
    device.ID(true);
    EXPECT_EQ(device.initialized, 1) << "the catalog form does not initialise the device";
}

// The description is left out when it equals the caption, is empty or is already part of it: "USB"
// adds nothing to "USB Keyboard". "PS/2" does not occur in "Keyboard", so that text becomes
// "Keyboard - PS/2".
TEST_F(DeviceTest, EventTextAddsTheDescriptionOnlyWhenItIsNew) {
    const struct {
        const char* caption;
        const char* description;
        const char* text;
    } cases[] = {{"Keyboard", "Keyboard", "Keyboard"}, {"Keyboard", "", "Keyboard"},
                 {"USB Keyboard", "USB", "USB Keyboard"}, {"Keyboard", "PS/2", "Keyboard - PS/2"}};
    for (const auto& c : cases) {
        // Every case expects exactly one event, so those of the previous case have to go first.
        events.clear();
        SampleDevice device("kb0");
        device.caption = c.caption;
        device.description = c.description;
        device.ID(true);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(XmlObject(events[0]).GetAttributeValue("description", ""), c.text);
    }
}

// The counterpart of the description test above, where a device without a diagnosis has
// diagnosable="0".
TEST_F(DeviceTest, ADiagnosisMakesTheDeviceDiagnosable) {
    SampleDevice device("kb0");
    device.AddDiagnosis(new NoFindings("d1", &device));
    EXPECT_EQ(XmlObject(device.ID(false)).GetAttributeValue("diagnosable", ""), "1");
}

// An exception from doId ends the description at that point. The category set before the throw
// stays, but diagnosable and the Speed property, which come after doId, are missing, no discovery
// event is sent and the device is not uninitialised.
TEST_F(DeviceTest, AnErrorInDoIdEndsTheDescriptionWithTheErrorChild) {
    SampleDevice device("kb0");
    device.AddProperty(new Property("Speed", "Speed", "1"));
    device.doId = [](XmlObject& element, bool) {
        element.SetAttribute("category", "Input");
        throw QuilError("No keyboard", "kb0", "");
    };
    const XmlObject element(device.ID(false));
    EXPECT_EQ(element.GetAttributeValue("category", ""), "Input");
    EXPECT_FALSE(element.HasAttribute("diagnosable"));
    ASSERT_EQ(element.children.size(), 1u);
    EXPECT_EQ(element.children[0].GetAttributeValue("key", ""), "No keyboard");
    // The cross reference tells the reader where the error arose: in the ID operation of class
    // device.
    const XmlObject* reference = element.children[0].FindFirstMatch("crossReference", "");
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetAttributeValue("class", ""), "device");
    EXPECT_EQ(reference->GetAttributeValue("name", ""), "ID");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(device.uninitialized, 0);
}

// Here the failure comes later than an error in doId: diagnosable is already written when sending
// the event fails. The error becomes the only child, and uninitialising, which would follow the
// event, does not take place.
TEST_F(DeviceTest, WithoutCallbackTheEventErrorFollowsTheDiagnosableAttribute) {
    component.SetEventCallback(nullptr);
    SampleDevice device("kb0");
    const XmlObject element(device.ID(false));
    EXPECT_EQ(element.GetAttributeValue("diagnosable", ""), "0");
    ASSERT_EQ(element.children.size(), 1u);
    EXPECT_EQ(element.children[0].GetAttributeValue("key", ""), "Event callback not registered!");
    EXPECT_EQ(device.uninitialized, 0);
}

// The namesake is removed and the new test goes to the end, so ledTest moves from index 0 to index
// 1 behind keypressTest. A maintainer who replaces it in place would change the order in which
// tests are listed.
TEST_F(DeviceTest, AddTestReplacesANamesakeAndTheDescriptionListsTests) {
    SampleDevice device("kb0");
    auto* first = new SampleTest("ledTest", &device);
    device.AddTest(first);
    device.AddTest(new SampleTest("keypressTest", &device));
    auto* replacement = new SampleTest("ledTest", &device);
    XmlObject element;
    device.AddTestAndId(replacement, element);
    ASSERT_EQ(device.tests.size(), 2u);
    EXPECT_EQ(device.tests[0]->name, "keypressTest");
    EXPECT_EQ(device.tests[1], replacement);
    EXPECT_EQ(device.FindTest("ledTest"), replacement);
    // Test names are compared with regard to case.
    EXPECT_EQ(device.FindTest("LEDTEST"), nullptr);
    // The element receives the description of the added test only, not of the tests already there.
    ASSERT_EQ(element.children.size(), 1u);
    EXPECT_EQ(element.children[0].GetAttributeValue("name", ""), "ledTest");
    // A null test is ignored and does not take up a slot in the list.
    device.AddTest(nullptr);
    EXPECT_EQ(device.tests.size(), 2u);
}

// The copy takes name, caption, interfaces and tests, but neither the properties nor the class
// name override, so it answers "device" and not "special".
TEST_F(DeviceTest, CopiesHaveTheirOwnTestsAndNoProperties) {
    SampleDevice device("kb0");
    device.caption = "Keyboard";
    device.classNameOverride = "special";
    device.AddProperty(new Property("Speed", "Speed", "1"));
    device.AddInterface("usb", "USB", "bus", Parent);
    device.AddTest(new SampleTest("ledTest", &device));
    device.tests.push_back(nullptr);  // as a state file can leave one
    std::unique_ptr<Persistent> copy(device.CreateCopy());
    auto& copied = static_cast<SampleDevice&>(*copy);
    EXPECT_EQ(copied.name, "kb0");
    EXPECT_EQ(copied.caption, "Keyboard");
    EXPECT_STREQ(copied.GetClassName(), "device");
    EXPECT_TRUE(copied.properties.empty());
    ASSERT_EQ(copied.interfaces.size(), 1u);
    ASSERT_EQ(copied.tests.size(), 2u);
    // A copied test has to be an object of its own. If the two devices shared it, its device
    // pointer could be right for only one of them.
    EXPECT_NE(copied.tests[0], device.tests[0]);
    EXPECT_EQ(copied.tests[0]->device, &copied) << "a copied test belongs to the copy";
    // The null entry is copied as null in the same position, so the copying must not dereference
    // entries unchecked.
    EXPECT_EQ(copied.tests[1], nullptr);
    EXPECT_EQ(copied.FindTest("ledTest"), copied.tests[0]);
}

// A null pointer, an object of another class and the device itself each leave the device
// unchanged. The real copy at the end takes the name too, since this device is not held by the
// component.
TEST_F(DeviceTest, CopyFromPointerIgnoresNullOtherClassesAndItself) {
    SampleDevice device("kb0");
    device.caption = "mine";
    NoFindings other("d", nullptr);
    device.CopyFromPointer(nullptr);
    device.CopyFromPointer(&other);
    device.CopyFromPointer(&device);
    EXPECT_EQ(device.caption, "mine");
    SampleDevice source("kb5");
    source.caption = "theirs";
    device.CopyFromPointer(&source);
    EXPECT_EQ(device.name, "kb5");
    EXPECT_EQ(device.caption, "theirs");
}

// The copy either succeeds completely or changes nothing. The source lists a copyable test before
// the one that throws, so the failure strikes when part of the work is already done; name, caption
// and tests of the target must still be the old ones.
TEST_F(DeviceTest, ACopyFailingMidwayLeavesTheDeviceAsItWas) {
    SampleDevice device("kb0");
    device.caption = "mine";
    device.AddTest(new SampleTest("own", &device));
    SampleDevice source("kb5");
    source.caption = "theirs";
    source.AddTest(new SampleTest("ledTest", &source));
    source.AddTest(new UncopyableTest("keyTest", &source));
    // The counter is shared by all sample devices, so it is read directly before the copy and
    // compared directly after it, while both local devices are still alive.
    const int destroyedBefore = SampleDevice::destroyed;
    EXPECT_THROW(device.CopyFromPointer(&source), std::bad_alloc);
    EXPECT_EQ(SampleDevice::destroyed, destroyedBefore) << "the device was destroyed by the failed copy";
    EXPECT_EQ(device.name, "kb0");
    EXPECT_EQ(device.caption, "mine");
    ASSERT_EQ(device.tests.size(), 1u);
    EXPECT_EQ(device.tests[0]->name, "own");
    EXPECT_EQ(device.tests[0]->device, &device);
}

// The tests of the source replace those of the target and are not added to them: "own" is gone and
// only ledTest is left. The source keeps its own test, which still points back to the source.
TEST_F(DeviceTest, ACopiedDeviceTakesTheTestsAndTheyBelongToIt) {
    SampleDevice device("kb0");
    device.AddTest(new SampleTest("own", &device));
    SampleDevice source("kb5");
    source.AddTest(new SampleTest("ledTest", &source));
    device.CopyFromPointer(&source);
    ASSERT_EQ(device.tests.size(), 1u);
    EXPECT_EQ(device.tests[0]->name, "ledTest");
    EXPECT_EQ(device.tests[0]->device, &device);
    EXPECT_EQ(source.tests[0]->device, &source);
}

// The component finds its devices by name, so a device it holds keeps its name when it becomes
// a copy of another; the rest is copied.
TEST_F(DeviceTest, ADeviceOfTheComponentKeepsItsNameAndStaysFoundWhenCopiedInto) {
    // Three devices are inserted so that the loop below checks the neighbours as well as the
    // device copied into. Taking over the name kb9 would change the key under which a held device
    // is looked up.
    auto* first = new SampleDevice("kb1");
    for (Device* device : {static_cast<Device*>(first), static_cast<Device*>(new SampleDevice("kb2")),
                           static_cast<Device*>(new SampleDevice("kb3"))})
        component.devices.insert(device);
    SampleDevice source("kb9");
    source.caption = "theirs";
    first->CopyFromPointer(&source);
    for (Device* device : component.devices) EXPECT_EQ(component.FindDevice(device->name), device) << device->name;
    EXPECT_EQ(first->name, "kb1");
    EXPECT_EQ(first->caption, "theirs");
    EXPECT_EQ(component.FindDevice("kb9"), nullptr);
}

// Two outputs are told apart: the caption of the logged event follows the language, for example
// "Test bestanden", while currentState stays "passed" in the result and in the progress events.
TEST_F(DeviceTest, TheLogNamesTheEndStateInTheHostsLanguageAndTheXmlKeepsTheState) {
    // Has to be set before the translator is initialised and the catalog added, and stays in force
    // until the test ends.
    const ScopedEnvironmentVariable catalogs("KELVODIAGSLOCALEDIR", KESTRIN_SHIPPED_LOCALEDIR);
    const struct {
        const char* language;
        const char* passed;
        const char* failed;
        const char* canceled;
        const char* blocked;
    } languages[] = {{"en", "Test passed", "Test failed", "Test canceled", "Test blocked"},
                     {"de", "Test bestanden", "Test fehlgeschlagen", "Test abgebrochen", "Test blockiert"}};
    for (const auto& language : languages) {
        SCOPED_TRACE(language.language);
        TranslatorInitialize(language.language, false);
        TranslatorAddCatalog("kestrin");
        const struct {
            const char* state;
            const char* caption;
            std::function<bool(SampleTest&, const XmlObject&)> doRun;
            bool locked;
        } ends[] = {
            {"passed", language.passed, nullptr, false},
            {"failed", language.failed, [](SampleTest&, const XmlObject&) { return false; }, false},
            {"canceled", language.canceled,
             [](SampleTest& test, const XmlObject&) {
                 // The script returns false just as the failed case does; the cancel request alone
                 // turns the outcome into canceled.
                 test.cancelRequested = true;
                 return false;
             },
             false},
            {"blocked", language.blocked, nullptr, true},
        };
        for (const auto& end : ends) {
            SCOPED_TRACE(end.state);
            events.clear();
            SampleDevice device("kb0");
            auto* test = new SampleTest("sampleTest", &device);
            test->doRun = end.doRun;
            device.AddTest(test);
            // Locking the device is what yields blocked. That case has no script, like the passed
            // one, so the lock is the only difference between them.
            device.locked = end.locked;
            XmlObject request("<runTest device=\"kb0\" test=\"sampleTest\" retries=\"1\"/>");
            const XmlObject result(device.RunTest(request));
            EXPECT_EQ(result.GetAttributeValue("currentState", ""), end.state);
            ASSERT_FALSE(events.empty());
            // The event that logs the end must be the last one sent, after all progress events.
            const XmlObject logged(events.back());
            EXPECT_EQ(logged.name, "diagEvent");
            EXPECT_EQ(logged.GetAttributeValue("caption", ""), end.caption);
            // The progress event of the end keeps the state as XML has it (a cancel sends none).
            std::string lastProgressState;
            for (const std::string& event : events) {
                const XmlObject element(event);
                if (element.name == "diagUpdate") lastProgressState = element.GetAttributeValue("currentState", "");
            }
            if (std::string(end.state) != "canceled") {
                EXPECT_EQ(lastProgressState, end.state);
            }
        }
    }
    // The translator is shared by the whole process. Without this call the last language of the
    // loop, German, would still apply to tests that run afterwards.
    TranslatorInitialize("", false);
}
