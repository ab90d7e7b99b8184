// Commands through the exported ExecuteXMLCommand: the command table, the error path and its
// event-log entry.

#include "integration/KestrinLibrary.h"

namespace {

struct Parsed {
    // root is assigned in the body, when both members already exist, so their declaration order
    // does not matter here. The node points into document, which must outlive it.
    explicit Parsed(const std::string& xml) { root = ParseXml(document, xml); }
    std::string Attribute(const char* name) const { return root.attribute(name).value(); }
    pugi::xml_document document;
    pugi::xml_node root;
};

using DispatcherTest = LibraryTest;

}  // namespace

TEST_F(DispatcherTest, TagsMatchIgnoringCaseButWhole) {
    for (const char* tag : {"runDiagnosis", "RUNDIAGNOSIS", "rundiagnosis"}) {
        // The device does not exist, so each spelling ends in "Device not found". That is enough
        // to prove the tag reached the diagnosis handler, since an unmatched tag would answer
        // "Invalid Command".
        const Parsed reply(library.Execute(std::string("<") + tag + " device=\"kb9\" component=\"libkestrin.so\"/>"));
        EXPECT_STREQ(reply.root.name(), "diagOutput") << tag;
        EXPECT_EQ(reply.Attribute("type"), "diagnosisResult");
        EXPECT_EQ(reply.Attribute("currentState"), "failed");
        EXPECT_EQ(std::string(reply.root.child("error").attribute("key").value()), "Device not found");
    }
    // The tag starts with a known one, so a prefix match would wrongly accept it. The error
    // repeats the tag as its subject.
    const Parsed invalid(library.Execute("<runDiagnosis2/>"));
    EXPECT_STREQ(invalid.root.name(), "error");
    EXPECT_EQ(invalid.Attribute("key"), "Invalid Command");
    EXPECT_EQ(invalid.Attribute("subject"), "runDiagnosis2");
}

TEST_F(DispatcherTest, VersionAndNoticesAnswerWithoutEvents) {
    EXPECT_EQ(library.Execute("<getDiagVersion/>"), "<diagVersion>8.7.0.3946A</diagVersion>");
    EXPECT_EQ(library.Execute("<GETDIAGVERSION/>"), "<diagVersion>8.7.0.3946A</diagVersion>");
    // These commands answer with an empty string whatever they carry: no attributes, a device that
    // does not exist, or a diagRun nested one level deeper than usual.
    for (const char* command : {"<deviceAction/>", "<deviceAction device=\"nothing0\"/>", "<diagRunBegin/>",
                                "<diagRunBegin><diagRun id=\"1\"/></diagRunBegin>", "<diagRunEnd/>",
                                "<diagRunEnd><x><diagRun/></x></diagRunEnd>"})
        EXPECT_EQ(library.Execute(command), "") << command;
    EXPECT_TRUE(HostEvents::Instance().Events().empty());
}

TEST_F(DispatcherTest, CatalogAndIdentificationLogBeforeTheyWork) {
    library.Execute("<catalog component=\"libkestrin.so\"/>");
    auto events = HostEvents::Instance().Events();
    // Stops the test here if nothing was logged, because front() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "<diagEvent component=\"libkestrin.so\" caption=\"Building Catalog\" description=\"\"/>");
    // Clears the catalog's events, so that the front of the list belongs to the id command.
    HostEvents::Instance().Reset();
    library.Execute("<id component=\"libkestrin.so\"/>");
    events = HostEvents::Instance().Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(),
              "<diagEvent component=\"libkestrin.so\" caption=\"Device Discovery Started\" description=\"\"/>");
}

TEST_F(DispatcherTest, ErrorsAreLoggedAsCodeKeyAndText) {
    const Parsed error(library.Execute("<launchRocket/>"));
    const auto events = HostEvents::Instance().Events();
    ASSERT_EQ(events.size(), 1u);
    const Parsed entry(events[0]);
    EXPECT_EQ(entry.Attribute("caption"), "Error");
    // The description is put together from the reply's own fields as code, " - ", key, ";" and
    // message text, so the event and the reply must agree on the code and the wording.
    EXPECT_EQ(entry.Attribute("description"),
              error.Attribute("errorCode") + " - Invalid Command;" + error.root.text().get());
    EXPECT_EQ(error.Attribute("errorCode").size(), 9u);
}

TEST_F(DispatcherTest, RunTestOnMissingDeviceFailsWithTheDeviceAsSubject) {
    // The failed result still repeats the device, test and component of the command, so a host can
    // match the reply to its request.
    const Parsed reply(library.Execute("<runTest device=\"kb7\" test=\"ledTest\" component=\"libkestrin.so\"/>"));
    EXPECT_STREQ(reply.root.name(), "testResult");
    EXPECT_EQ(reply.Attribute("device"), "kb7");
    EXPECT_EQ(reply.Attribute("test"), "ledTest");
    EXPECT_EQ(reply.Attribute("component"), "libkestrin.so");
    EXPECT_EQ(reply.Attribute("currentState"), "failed");
    const pugi::xml_node error = reply.root.child("error");
    EXPECT_STREQ(error.attribute("subject").value(), "kb7");
    EXPECT_STREQ(error.child("crossReference").attribute("class").value(), "frontEnd");
}

TEST_F(DispatcherTest, CancelOnMissingDeviceAnswersWithoutState) {
    const Parsed reply(library.Execute("<cancelTest device=\"kb7\" test=\"ledTest\"/>"));
    EXPECT_STREQ(reply.root.name(), "testResult");
    // pugixml's empty() is true only for an attribute that is absent, so currentState="" would
    // fail here. The same holds for the crossReference child below, which a failed runTest does
    // carry.
    EXPECT_TRUE(reply.root.attribute("currentState").empty());
    EXPECT_STREQ(reply.root.child("error").attribute("key").value(), "Device not found");
    EXPECT_TRUE(reply.root.child("error").child("crossReference").empty());
}

TEST_F(DispatcherTest, AnErrorWhoseEventCannotBeDeliveredReachesTheHostAsReply) {
    // A null callback leaves nowhere to send the error event. The delivery failure then takes the
    // place of the "Invalid Command" error, which is why the key checked below is not the one for
    // an unknown tag.
    library.Register(nullptr);
    const Parsed reply(library.Execute("<launchRocket/>"));
    EXPECT_EQ(reply.Attribute("key"), "Event callback not registered!");
}
