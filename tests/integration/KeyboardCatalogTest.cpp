// The tests the keyboard offers, as a host sees them through the exported functions in the
// catalog and in the identification's reply; a catalog asked again answers as one built anew.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "integration/KestrinLibrary.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

struct CatalogAnswer {
    std::string reply;
    std::vector<std::string> events;
    bool operator==(const CatalogAnswer&) const = default;
};

CatalogAnswer AskCatalog(KestrinLibrary& library) {
    HostEvents::Instance().Reset();
    CatalogAnswer answer;
    answer.reply = library.Execute("<catalog component=\"libkestrin.so\"/>");
    answer.events = HostEvents::Instance().Events();
    return answer;
}

pugi::xml_node CatalogDevice(pugi::xml_document& document, const CatalogAnswer& answer) {
    return ParseXml(document, answer.reply).child("device");
}

}  // namespace

// Sends the identification and the catalog command to the freshly initialised library and holds
// both replies to the same expectations, so a difference between the two shows up under the traced
// command. Only the first device element of each reply is looked at.
TEST_F(LibraryTest, TheKeyboardOffersTheKeypressTestAfterTheLEDTest) {
    for (const char* command : {"<id component=\"libkestrin.so\"/>", "<catalog component=\"libkestrin.so\"/>"}) {
        SCOPED_TRACE(command);
        pugi::xml_document reply;
        const pugi::xml_node device = ParseXml(reply, library.Execute(command)).child("device");
        std::vector<std::string> tests;
        for (pugi::xml_node test : device.children("test")) tests.emplace_back(test.attribute("name").value());
        // Comparing whole vectors catches an extra test, a missing one and a changed order alike.
        EXPECT_EQ(tests, (std::vector<std::string>{"ledTest", "keypressTest"}));
        const pugi::xml_node keypress = device.find_child_by_attribute("test", "name", "keypressTest");
        EXPECT_STREQ(keypress.attribute("caption").value(), "Keypress Test");
        EXPECT_STREQ(keypress.attribute("description").value(), "Tests the operation of all the keys on the keyboard");
        const std::pair<const char*, const char*> flags[] = {
            {"interactive", "1"}, {"quick", "1"},       {"complete", "1"},          {"singleThread", "1"},
            {"fieldtest", "1"},   {"requiresMedia", "0"}, {"requiresEquipment", "0"}, {"requiresWindow", "0"},
            {"localOnly", "0"}};
        // An absent attribute reads as "", so a flag that is off must still be written out as "0".
        for (const auto& [flag, value] : flags) EXPECT_STREQ(keypress.attribute(flag).value(), value) << flag;
    }
}

// Each change of what the catalog shows (the language's texts, the factory setting) is seen by
// the next catalog, and the one after it answers alike, events included.
TEST(KeptCatalog, EveryCatalogAnswersAsTheSettingsAreNow) {
    const ScopedEnvironmentVariable catalogDirectory("KELVODIAGSLOCALEDIR", nullptr);
    ScopedEnvironmentVariable factory("KELVODIAGSFACTORY", nullptr);
    KestrinLibrary library;
    library.InitializeTCTranslator("de");
    library.Initialize("<init component=\"libkestrin.so\"/>");
    library.Register(&HostEvents::Callback);
    const struct {
        const char* step;
        std::function<void()> change;
        const char* caption;
        bool superLed;
    } steps[] = {
        {"German", [] {}, "Tastatur", false},
        {"factory", [&] { factory.Set("1"); }, "Tastatur", true},
        {"English", [&] { library.InitializeTCTranslator("en"); }, "Keyboard", true},
        {"not factory", [&] { factory.Set(nullptr); }, "Keyboard", false},
    };
    CatalogAnswer before;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.change();
        const CatalogAnswer first = AskCatalog(library);
        EXPECT_NE(first, before);
        EXPECT_EQ(AskCatalog(library), first);
        pugi::xml_document document;
        const pugi::xml_node device = CatalogDevice(document, first);
        EXPECT_STREQ(device.attribute("caption").value(), step.caption);
        const pugi::xml_node led = device.find_child_by_attribute("test", "name", "ledTest");
        EXPECT_EQ(bool(led.find_child_by_attribute("parameter", "name", "superLedTest")), step.superLed);
        ASSERT_EQ(first.events.size(), 2u);
        EXPECT_NE(first.events[1].find(std::string("description=\"") + step.caption), std::string::npos)
            << first.events[1];
        before = first;
    }
}

// A catalog whose device cannot tell the host it was found (the callback dropped while the
// catalog is being built) reports that as it did the first time, and is not the one kept.
TEST_F(LibraryTest, ACatalogWhoseEventCannotBeSentReportsItEachTime) {
    const auto dropTheCallback = [&](const std::string& event) {
        if (event.find("Building Catalog") != std::string::npos) library.Register(nullptr);
    };
    HostEvents::Instance().OnEvent(dropTheCallback);
    const std::string unsent = library.Execute("<catalog component=\"libkestrin.so\"/>");
    pugi::xml_document document;
    EXPECT_STREQ(ParseXml(document, unsent).child("device").child("error").attribute("key").value(),
                 "Event callback not registered!");

    library.Register(&HostEvents::Callback);
    const CatalogAnswer sound = AskCatalog(library);
    pugi::xml_document soundDocument;
    EXPECT_FALSE(CatalogDevice(soundDocument, sound).child("error")) << sound.reply;
    EXPECT_EQ(sound.events.size(), 2u);

    HostEvents::Instance().OnEvent(dropTheCallback);
    EXPECT_EQ(library.Execute("<catalog component=\"libkestrin.so\"/>"), unsent);
}
