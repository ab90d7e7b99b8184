// One run of a test: retries, errors, events, results, cancel and the device lock.

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/QuilError.h"
#include "common/XmlObject.h"
#include "support/SampleClasses.h"

namespace {

std::vector<std::string> events;
// Null means no reply, which is enough here because these runs send updates and ask no question.
char* Record(const char* xml) {
    events.emplace_back(xml);
    return nullptr;
}

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        events.clear();
        component.SetEventCallback(&Record);
        pTestComponent = &component;
        device.description = "PS/2 Keyboard";
    }
    void TearDown() override { pTestComponent = nullptr; }
    // Sends a request through the whole command path and parses the answer. Exceptions that leave
    // the test's Run pass through to the caller.
    XmlObject Run(const std::string& request) {
        XmlObject command(request);
        return XmlObject(test.Run(command));
    }
    // The pointers lead into the given result, so it must be a named object that lives on; with a
    // temporary they would dangle after the statement.
    static std::vector<const XmlObject*> Errors(const XmlObject& result) { return result.FindObjects("error"); }

    SampleComponent component;
    SampleDevice device{"kb0"};
    SampleTest test{"t", &device};
};

}  // namespace

TEST_F(RunTest, RetryCountDecidesTheNumberOfTries) {
    // The number of tries is retries plus one, and retries may be 0 to 5: "5" gives 6 tries.
    // Missing, negative and non-numeric values count as one retry, so 2 tries. "6" and the number
    // too large for an int are refused without a try, as the 0 shows.
    const struct {
        const char* retries;  // null: no attribute
        int tries;
    } cases[] = {{nullptr, 2}, {"0", 1}, {"5", 6}, {"6", 0}, {"-1", 2}, {"x", 2}, {"", 2}, {"99999999999999", 0}};
    test.doRun = [](auto&, auto&) { return false; };
    for (const auto& c : cases) {
        test.tries = 0;
        const XmlObject result =
            Run(c.retries ? std::string("<runTest retries=\"") + c.retries + "\"/>" : "<runTest/>");
        EXPECT_EQ(test.tries, c.tries) << (c.retries ? c.retries : "absent");
        EXPECT_EQ(result.GetAttributeValue("currentState", ""), "failed");
        ASSERT_EQ(Errors(result).size(), 1u);
        // A body that returns false without raising an error still yields one error in the result;
        // a refused count yields the range error instead.
        EXPECT_EQ(Errors(result)[0]->GetAttributeValue("key", ""),
                  c.tries ? "Missing Error Description" : "Parameter outside acceptable range");
    }
    // A ROM test gets a single try, although the request would allow six.
    test.romTest = true;
    test.tries = 0;
    Run("<runTest retries=\"5\"/>");
    EXPECT_EQ(test.tries, 1);
}

TEST_F(RunTest, AnErrorOnAnEarlierTryIsRetriedSilently) {
    test.doRun = [](SampleTest& self, auto&) {
        // Without a retries attribute there are two tries. The first throws, the second passes,
        // and the first error is dropped from the result. Clean-up runs once for the whole run and
        // not after each try.
        if (self.currentTry == 1) throw QuilError("flaky", "", "");
        return true;
    };
    const XmlObject result = Run("<runTest/>");
    EXPECT_EQ(result.GetAttributeValue("currentState", ""), "passed");
    EXPECT_TRUE(Errors(result).empty());
    EXPECT_EQ(test.currentTry, 2);
    EXPECT_EQ(test.cleanups, 1);
}

TEST_F(RunTest, AnErrorOnTheLastTryFailsWithItsDeviceTextAndProcessor) {
    // With retries 0 the first try is also the last, so the error is reported instead of being
    // followed by another try.
    test.doRun = [](auto&, auto&) -> bool { throw QuilError("Keyboard LED", "", ""); };
    const XmlObject result = Run("<runTest retries=\"0\"/>");
    ASSERT_EQ(Errors(result).size(), 1u);
    const XmlObject& error = *Errors(result)[0];
    EXPECT_EQ(error.GetAttributeValue("key", ""), "Keyboard LED");
    // The text joins the device description, the error's key and the processor the run recorded in
    // the test.
    EXPECT_EQ(error.text, "PS/2 Keyboard, Keyboard LED, Ran on CPU " + std::to_string(test.cpu));
    const XmlObject* reference = error.FindFirstMatch("crossReference", "");
    EXPECT_EQ(reference->GetAttributeValue("class", ""), "device");
    EXPECT_EQ(reference->GetAttributeValue("name", ""), "t");
}

TEST_F(RunTest, OtherExceptionsEndTheTriesAtOnce) {
    // The subject is built from device name, test name and the exception's own text. The warning
    // and the thrown number add no text, so their subject ends after the second comma.
    const struct {
        std::function<void()> raise;
        std::string detail;
    } cases[] = {
        {[] { throw std::runtime_error("boom"); }, "kb0, t, boom"},
        {[] { throw "text"; }, "kb0, t, text"},
        {[] { throw std::string("string"); }, "kb0, t, string"},
        {[] { throw QuilWarning("Not Implemented", ""); }, "kb0, t, "},
        {[] { throw 42; }, "kb0, t, "},
    };
    for (const auto& c : cases) {
        // The test object is shared by all the cases, so the counters start again for each one.
        test.tries = test.cleanups = 0;
        test.doRun = [&](auto&, auto&) -> bool { c.raise(); return true; };
        // Six tries are allowed, so a count of 1 shows that the exception left the loop and was
        // not retried like a QuilError.
        const XmlObject result = Run("<runTest retries=\"5\"/>");
        EXPECT_EQ(test.tries, 1) << c.detail;
        EXPECT_EQ(test.cleanups, 0) << "no clean-up after an error left the tries";
        ASSERT_EQ(Errors(result).size(), 1u);
        EXPECT_EQ(Errors(result)[0]->GetAttributeValue("key", ""), "Corvel Diagnostics internal error");
        EXPECT_EQ(Errors(result)[0]->GetAttributeValue("subject", ""), c.detail);
    }
}

TEST_F(RunTest, EventsOfARunAndTheResult) {
    test.doRun = [](SampleTest& self, auto&) {
        self.SetOperationCaption("Checking");
        // 1 of 3 is 33 percent, cut to a whole number. This call and the one before each send an
        // update, which with the start and the end makes four events.
        self.SetProgress(1, 3);
        self.output << "all lit";
        return true;
    };
    const XmlObject result = Run("<runTest loop=\"4\" recordNum=\"9\"/>");
    std::vector<std::string> seen;
    for (const std::string& event : events) {
        const XmlObject e(event);
        seen.push_back(e.name + " " + e.GetAttributeValue("currentState", "") + " " +
                       e.GetAttributeValue("percentComplete", "") + " " + e.GetAttributeValue("OperationCaption", ""));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"diagUpdate running 0 ", "diagUpdate running 0 Checking",
                                              "diagUpdate running 33 Checking", "diagUpdate passed 100 Checking"}));
    // The loop and record numbers of the request are already in the first event, so they are taken
    // over before it is sent.
    EXPECT_EQ(XmlObject(events[0]).GetXmlString(),
              "<diagUpdate device=\"kb0\" test=\"t\" percentComplete=\"0\" currentState=\"running\" loop=\"4\" "
              "recordNum=\"9\" OperationCaption=\"\"/>");
    EXPECT_EQ(result.name, "testResult");
    EXPECT_EQ(result.GetAttributeValue("loop", ""), "4");
    EXPECT_TRUE(result.HasAttribute("testTime"));
    ASSERT_EQ(result.children.size(), 1u);
    EXPECT_EQ(result.children[0].GetXmlString(), "<output>all lit</output>");
    test.doRun = [](auto&, auto&) { return true; };
    // The output child is still present but its text is empty, so the stream was emptied between
    // the two runs of the same object.
    EXPECT_EQ(Run("<runTest/>").children[0].text, "") << "output is not repeated";
}

TEST_F(RunTest, ACancelStopsTheTriesAndCleansUp) {
    test.doRun = [](SampleTest& self, auto&) {
        // The flag is looked at after the try: of the four tries allowed one is made, and the
        // clean-up still follows it.
        self.cancelRequested = true;  // as a cancel command on another thread does
        return false;
    };
    const size_t before = events.size();
    const XmlObject result = Run("<runTest retries=\"3\"/>");
    EXPECT_EQ(test.tries, 1);
    EXPECT_EQ(test.cleanups, 1);
    EXPECT_EQ(result.GetAttributeValue("currentState", ""), "canceled");
    EXPECT_EQ(events.size() - before, 1u) << "only the start event; a cancel sends none";
}

TEST_F(RunTest, SuperLedFlagFollowsTheRequest) {
    // The flag is off when the attribute is missing or "0"; other values shown here turn it on,
    // the empty one included.
    const struct {
        const char* request;
        bool superLed;
    } cases[] = {{"<runTest/>", false}, {"<runTest superLedTest=\"0\"/>", false}, {"<runTest superLedTest=\"1\"/>", true},
                 {"<runTest superLedTest=\"yes\"/>", true}, {"<runTest superLedTest=\"\"/>", true}};
    for (const auto& c : cases) {
        Run(c.request);
        EXPECT_EQ(test.superLedTest, c.superLed) << c.request;
    }
}

TEST_F(RunTest, ALockedDeviceBlocksTheRunAndKeepsItsState) {
    // Both tests have to ask for the device lock, or the second run would not be blocked by the
    // first.
    test.locks = true;
    SampleTest other("other", &device);
    other.locks = true;
    Run("<runTest loop=\"2\" recordNum=\"3\"/>");
    bool blockedSeen = false;
    // The other test runs on this same thread while the lock is held. A lock that waited would
    // hang here, so it has to be refused at once.
    test.doRun = [&](auto&, auto&) {
        EXPECT_TRUE(device.locked);
        XmlObject request("<runTest loop=\"8\"/>");
        const XmlObject result(other.Run(request));
        // Kept in a variable and checked after the run, so the test also fails if this body was
        // not reached.
        blockedSeen = result.GetAttributeValue("currentState", "") == "blocked" &&
                      result.GetAttributeValue("percentComplete", "") == "0";
        return true;
    };
    other.loop = 2;
    other.recordNum = 3;
    Run("<runTest/>");
    EXPECT_TRUE(blockedSeen);
    EXPECT_EQ(other.tries, 0);
    // The blocked request carried loop 8, yet the old 2 stays: the lock is tried before the
    // request's numbers are taken over.
    EXPECT_EQ(other.loop, 2);
    EXPECT_EQ(other.recordNum, 3);
    EXPECT_FALSE(device.locked);
}

TEST_F(RunTest, TheLockIsReleasedWhenAnEventCannotBeSent) {
    test.locks = true;
    // With no callback the first event throws. Unlike an exception from the test's body, this one
    // leaves Run, and the lock has to be released on that way out too.
    component.SetEventCallback(nullptr);
    XmlObject request("<runTest/>");
    EXPECT_THROW(test.Run(request), QuilError);
    EXPECT_FALSE(device.locked);
}

TEST_F(RunTest, NoDeviceFailsBeforeAnythingChanges) {
    SampleTest orphan("orphan", nullptr);
    // A value set beforehand, so that a change made before the device check would be noticed.
    orphan.state = "passed";
    XmlObject request("<runTest/>");
    EXPECT_THROW(orphan.Run(request), QuilError);
    EXPECT_EQ(orphan.state, "passed");
    EXPECT_EQ(orphan.tries, 0);
}

TEST_F(RunTest, ProgressArithmetic) {
    test.SetProgress(1, 3);
    EXPECT_EQ(test.percentComplete, 33);
    // A total of zero counts as complete, which avoids a division by zero.
    test.SetProgress(5, 0);
    EXPECT_EQ(test.percentComplete, 100);
}
