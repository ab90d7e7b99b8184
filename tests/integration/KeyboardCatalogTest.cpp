// The tests the keyboard offers, as a host sees them through the exported functions in the
// catalog and in the identification's reply.

#include <string>
#include <utility>
#include <vector>

#include "integration/KestrinLibrary.h"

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
