// The component object in process: its device set, the dispatcher and the events.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "common/QuilError.h"
#include "common/TickTimer.h"
#include "common/XmlObject.h"
#include "component/ComponentOwner.h"
#include "framework/ComponentLink.h"
#include "support/SampleClasses.h"

namespace {

// The event callback is a plain function pointer and can't carry state, so what it receives is
// collected at namespace level and cleared for each test.
std::vector<std::string> events;
// Returning null means the host has no reply; SendEventNotification turns that into an empty
// string.
char* Record(const char* xml) {
    events.emplace_back(xml);
    return nullptr;
}
// Answers with the name of the received element: "<question/>" yields an answer to "question". The
// reply is copied to the heap because the local string is gone on return, and the extra byte holds
// the terminating zero.
char* AnswerWithCopy(const char* xml) {
    const std::string reply = std::string("<answer to=\"") + XmlObject(xml).name + "\"/>";
    char* copy = new char[reply.size() + 1];
    std::copy(reply.c_str(), reply.c_str() + reply.size() + 1, copy);
    return copy;
}

// RecordSleep stands in for a real sleep, so the polling test can check the requested waits
// without spending the time.
std::vector<int> sleeps;
void RecordSleep(int ms) { sleeps.push_back(ms); }

class ComponentTest : public ::testing::Test {
protected:
    // Each test gets a new component, but events, sleeps and pTestComponent are global and have to
    // be set up again.
    void SetUp() override {
        events.clear();
        sleeps.clear();
        component.SetEventCallback(&Record);
        component.componentName = "libkestrin.so";
        pTestComponent = &component;
    }
    // Runs before the component member is destroyed, so the global pointer never refers to a dead
    // object.
    void TearDown() override {
        pTestComponent = nullptr;
        SetSleepFunction(nullptr);
    }
    // The component takes ownership: its destructor deletes the devices in the set, so a test must
    // not delete what this returns.
    Device* Add(const std::string& name) {
        auto* device = new SampleDevice(name);
        component.devices.insert(device);
        return device;
    }
    SampleComponent component;
};

}  // namespace

// The devices go in out of order, and the set yields kb1, kb2, kb10 because 2 is less than 10.
// Neither the prefix "kb" nor the differently cased "KB1" finds a device.
TEST_F(ComponentTest, DevicesAreFoundByWholeNameWithDigitRunsByValue) {
    Device* kb1 = Add("kb1");
    Device* kb10 = Add("kb10");
    Device* kb2 = Add("kb2");
    EXPECT_EQ(component.FindDevice("kb10"), kb10);
    EXPECT_EQ(component.FindDevice("kb1"), kb1);
    EXPECT_EQ(component.FindDevice("kb"), nullptr);
    EXPECT_EQ(component.FindDevice("KB1"), nullptr);
    std::vector<Device*> order(component.devices.begin(), component.devices.end());
    EXPECT_EQ(order, (std::vector<Device*>{kb1, kb2, kb10}));
    EXPECT_EQ(component.devices.size(), 3u) << "the look-ups created no device";
}

TEST_F(ComponentTest, DestructionDeletesEachDeviceOnceAndCopiesOwnTheirOwn) {
    // The counter is static and keeps running across tests, so only differences from this value
    // are meaningful.
    const int before = SampleDevice::destroyed;
    {
        // Held by a plain pointer so that it can be deleted while its copy lives on.
        auto* original = new SampleComponent;
        original->devices.insert(new SampleDevice("a0"));
        original->devices.insert(new SampleDevice("b0"));
        original->devices.insert(nullptr);  // a state file can leave one
        std::unique_ptr<Persistent> copy(original->CreateCopy());
        auto* copied = static_cast<SampleComponent*>(copy.get());
        // Three entries went in, but the null one is not copied.
        ASSERT_EQ(copied->devices.size(), 2u);
        EXPECT_NE(copied->FindDevice("a0"), original->FindDevice("a0"));
        EXPECT_EQ(copied->componentName, original->componentName);
        delete original;
        // Only the original's two devices are gone. The copy still finds its own b0, and the end
        // of the block destroys its two as well, making 4.
        EXPECT_EQ(SampleDevice::destroyed - before, 2);
        EXPECT_EQ(copied->FindDevice("b0")->name, "b0");
    }
    EXPECT_EQ(SampleDevice::destroyed - before, 4);
}

TEST_F(ComponentTest, AComponentCopyFailingMidwayLeavesTheComponentAsItWas) {
    component.componentName = "mine";
    auto* own = new SampleDevice("own0");
    component.devices.insert(own);
    SampleComponent source;
    source.componentName = "theirs";
    source.devices.insert(new SampleDevice("a0"));
    auto* failing = new SampleDevice("b0");
    // This test throws std::bad_alloc when it is copied. It hangs on b0, which sorts after a0, so
    // a copy made in set order has already duplicated a0 when the failure comes.
    failing->AddTest(new UncopyableTest("keyTest", failing));
    source.devices.insert(failing);
    EXPECT_THROW(component.CopyFromPointer(&source), std::bad_alloc);
    EXPECT_EQ(component.componentName, "mine");
    ASSERT_EQ(component.devices.size(), 1u);
    // The very same device must still be there: the copying has to succeed completely before the
    // component gives anything up.
    EXPECT_EQ(component.FindDevice("own0"), own);
}

TEST_F(ComponentTest, ACopiedComponentOwnsCopiesOfTheDevices) {
    component.devices.insert(new SampleDevice("own0"));
    SampleComponent source;
    source.componentName = "theirs";
    source.devices.insert(new SampleDevice("a0"));
    // Taken just before the copy, so the difference of 1 below is own0 alone; a temporary device
    // destroyed along the way would raise it.
    const int destroyedBefore = SampleDevice::destroyed;
    component.CopyFromPointer(&source);
    EXPECT_EQ(SampleDevice::destroyed - destroyedBefore, 1) << "the old device goes";
    EXPECT_EQ(component.componentName, "theirs");
    ASSERT_EQ(component.devices.size(), 1u);
    EXPECT_NE(component.FindDevice("a0"), nullptr);
    // Component and source both delete their devices when the test ends, so a shared pointer would
    // be deleted twice.
    EXPECT_NE(component.FindDevice("a0"), source.FindDevice("a0"));
}

TEST_F(ComponentTest, FailedAnywhereInATestReplyLeavesTheMarkerButFailedDoesNot) {
    const auto directory = std::filesystem::temp_directory_path() / "kestrin-marker-unit";
    std::filesystem::create_directories(directory);
    const auto previous = std::filesystem::current_path();
    // The marker is looked up by a relative name, so the test works in a directory of its own and
    // leaves it again before removing it.
    std::filesystem::current_path(directory);
    setenv("KELVODIAGSFACTORY", "1", 1);
    setenv("KELVODIAGSCD", "1", 1);
    std::string reply;
    // The lambda reads reply by reference, so assigning to reply changes what the next run
    // returns.
    component.runTest = [&](XmlObject&) { return reply; };
    reply = "<testResult currentState=\"Failed\"/>";
    component.ExecuteXMLCommand("<runTest component=\"libkestrin.so\"/>");
    // This case must come first, because a marker left by the other one would still be there.
    // "Failed" with a capital does not match.
    EXPECT_FALSE(std::filesystem::exists("libkestrin.so.failure.version"));
    // The state is "passed", yet the lower-case "failed" inside the output text is enough: the
    // whole reply is searched, not just its state.
    reply = "<testResult currentState=\"passed\"><output>it failed once</output></testResult>";
    EXPECT_EQ(component.ExecuteXMLCommand("<runTest component=\"libkestrin.so\"/>"), reply);
    EXPECT_TRUE(std::filesystem::exists("libkestrin.so.failure.version"));
    unsetenv("KELVODIAGSFACTORY");
    unsetenv("KELVODIAGSCD");
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(directory);
}

TEST_F(ComponentTest, CatalogFlagIsSetWhileTheCatalogIsBuiltAndClearedOnError) {
    bool seen = false;
    // The flag is read from inside the builder, the only moment at which it should be set. The
    // unreachable return gives the lambda its std::string result; with the throw alone its type
    // would be void and it would not fit the member.
    component.catalog = [&] {
        seen = component.inCatalog;
        throw QuilError("Catalog broke", "", "");
        return std::string();
    };
    const XmlObject reply(component.ExecuteXMLCommand("<Catalog/>"));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(component.inCatalog);
    // The dispatcher catches the QuilError and turns it into a reply whose key is the message. It
    // also logs an Error event after the one that announced the catalog.
    EXPECT_EQ(reply.GetAttributeValue("key", ""), "Catalog broke");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(XmlObject(events[0]).GetAttributeValue("caption", ""), "Building Catalog");
    EXPECT_EQ(XmlObject(events[1]).GetAttributeValue("caption", ""), "Error");
}

TEST_F(ComponentTest, NonQuilErrorsAndParseErrorsPassTheDispatcher) {
    component.catalog = []() -> std::string { throw std::runtime_error("not ours"); };
    EXPECT_THROW(component.ExecuteXMLCommand("<catalog/>"), std::runtime_error);
    // The unclosed tag fails while the command is being parsed, before a catalog is begun, and
    // here the QuilError reaches the caller instead of becoming a reply.
    EXPECT_THROW(component.ExecuteXMLCommand("<catalog"), QuilError);
    EXPECT_EQ(events.size(), 1u) << "only the catalog's own entry, no Error entry";
}

TEST_F(ComponentTest, EventsCopyTheHostsReplyAndNullGivesEmpty) {
    EXPECT_EQ(component.SendEventNotification("<x/>"), "");
    component.SetEventCallback(&AnswerWithCopy);
    EXPECT_EQ(component.SendEventNotification("<question/>"), "<answer to=\"question\"/>");
    // Without a callback an event can't be delivered, and WriteEventLog throws instead of dropping
    // it silently.
    component.SetEventCallback(nullptr);
    try {
        component.WriteEventLog("c", "d");
        FAIL() << "no callback, no event";
    } catch (const QuilError& e) {
        EXPECT_EQ(e.GetMessage(), "Event callback not registered!");
    }
}

TEST_F(ComponentTest, UpdateEventsNameTheDeviceOnlyWhenGiven) {
    SampleDevice device("disk0");
    EXPECT_EQ(TestComponent::CreateUpdateEvent(&device, "fan", "running").GetXmlString(),
              "<diagUpdate device=\"disk0\" name=\"fan\" resourceState=\"running\"/>");
    EXPECT_EQ(TestComponent::CreateUpdateEvent(nullptr, "fan", "x").GetXmlString(),
              "<diagUpdate name=\"fan\" resourceState=\"x\"/>");
}

namespace {
int readyAfter = 0;  // ready() answers true from this call on (0: never)
int readyCalls = 0;
// A readyAfter of 0 stops at the first condition and leaves the counter alone. With 3, the first
// two calls answer false and later ones true.
bool Ready() { return readyAfter != 0 && ++readyCalls >= readyAfter; }

// Reduces the recorded events to their resourceState values, in the order they were sent.
std::vector<std::string> States() {
    std::vector<std::string> states;
    for (const std::string& event : events) states.push_back(XmlObject(event).GetAttributeValue("resourceState", ""));
    return states;
}
}  // namespace

TEST_F(ComponentTest, PollingCoversTheTimeoutInThreeSecondPeriods) {
    SetSleepFunction(&RecordSleep);
    // The timeout is rounded up to whole periods: 4 seconds take two sleeps of 3000 ms, 3 seconds
    // take one, 0 none. A resource ready at the first call sends no event at all. With timeout 0
    // it is still asked a second time, so readyAfter 2 ends in "running". With 10 and 3, two false
    // answers lead to one sleep before "running".
    const struct {
        int timeout;
        int readyAfter;
        std::vector<std::string> states;
        std::vector<int> sleeps;
    } cases[] = {
        {0, 0, {"Initialization timeout"}, {}},
        {4, 0, {"Initializing", "Initializing", "Initialization timeout"}, {3000, 3000}},
        {3, 0, {"Initializing", "Initialization timeout"}, {3000}},
        {10, 3, {"Initializing", "running"}, {3000}},
        {10, 1, {}, {}},
        {0, 2, {"running"}, {}},
    };
    // The callbacks and Ready work on globals, so each case starts by resetting them.
    for (const auto& c : cases) {
        events.clear();
        sleeps.clear();
        readyAfter = c.readyAfter;
        readyCalls = 0;
        component.PollForResource(nullptr, &Ready, "fan", c.timeout);
        EXPECT_EQ(States(), c.states) << c.timeout << "/" << c.readyAfter;
        EXPECT_EQ(sleeps, c.sleeps) << c.timeout << "/" << c.readyAfter;
    }
}

TEST_F(ComponentTest, WriteDirectoryComesFromTheSettingWhenItExistsAndIsCached) {
    const std::filesystem::path directory = "/tmp/kestrin-write-dir";
    std::filesystem::create_directories(directory);
    // A null setting means the variable is unset. The fallback "." applies to an unset, empty or
    // nonexistent setting and also to "/", and a trailing slash is removed from a directory that
    // is accepted.
    const struct {
        const char* setting;
        std::string expected;
    } cases[] = {
        {nullptr, "."},
        {"", "."},
        {"/", "."},
        {"/nonexistent/kestrin", "."},
        {"/tmp/kestrin-write-dir/", "/tmp/kestrin-write-dir"},
        {"/tmp/kestrin-write-dir", "/tmp/kestrin-write-dir"},
    };
    for (const auto& c : cases) {
        // The first answer is kept in this static member, so it must be emptied or every case
        // would see the result of the first.
        TestComponent::diagsWriteDirectory.clear();
        if (c.setting)
            setenv("KELVODIAGSWRITEDIR", c.setting, 1);
        else
            unsetenv("KELVODIAGSWRITEDIR");
        EXPECT_EQ(TestComponent::GetDiagsWriteDirectory(), c.expected) << (c.setting ? c.setting : "unset");
    }
    // The cache still holds the result of the last case, so the new setting has no effect until
    // the member is cleared. Clearing it below keeps this directory from reaching later tests.
    setenv("KELVODIAGSWRITEDIR", "/nonexistent", 1);
    EXPECT_EQ(TestComponent::GetDiagsWriteDirectory(), "/tmp/kestrin-write-dir") << "cached";
    unsetenv("KELVODIAGSWRITEDIR");
    TestComponent::diagsWriteDirectory.clear();
    std::filesystem::remove_all(directory);
}

// The framework reaches the component only through its link: where no component layer was
// connected, using it fails at once instead of dropping the event.
TEST(ComponentLinkTest, AFrameworkConnectedToNoComponentLayerFailsInsteadOfDroppingEvents) {
    struct Reconnect {
        ~Reconnect() { ComponentOwner::ConnectFramework(); }
    } reconnect;
    ComponentLink::Connect(nullptr, nullptr);
    EXPECT_THROW(ComponentLink::SendEvent("<diagEvent/>"), std::logic_error);
    EXPECT_THROW(ComponentLink::Present(), std::logic_error);
    EXPECT_THROW(ComponentLink::ShareWithThread(), std::logic_error);
    ComponentOwner::ConnectFramework();
    // Connected, with no component in place: nothing to send to, and nothing fails.
    EXPECT_FALSE(ComponentLink::Present());
    EXPECT_EQ(ComponentLink::SendEvent("<diagEvent/>"), "");
}
