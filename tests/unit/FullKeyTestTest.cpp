// The full keyboard test's description and its class in the state file's registry, which need
// no screen.

#include <gtest/gtest.h>

#include <string>

#include "common/PersistentClassRegistry.h"
#include "common/XmlObject.h"
#include "keyboard/kbDevice.h"
#include "keyboard/tests/FullKeyTest.h"

TEST(FullKeyTestDescription, OffersNoRetriesByDefault) {
    kbDevice device("keyboard0");
    FullKeyTest test(&device);
    const XmlObject description(test.GetXmlString());
    EXPECT_EQ(description.GetAttributeValue("name", ""), "fullkeyTest");
    const XmlObject* retries = description.FindFirstMatch("parameter", "@name='retries'");
    ASSERT_NE(retries, nullptr);
    EXPECT_EQ(retries->GetXmlString(),
              "<parameter name=\"retries\" caption=\"Retries\" description=\"Number of retries if test fails\" "
              "type=\"int\" min=\"0\" max=\"5\" defaultValue=\"0\"/>");
    // A ROM test has no retries parameter: its description stays as the test gives it.
    test.romTest = true;
    EXPECT_EQ(test.GetXmlString(), XmlObject(test.Test::GetXmlString()).GetXmlString());
    EXPECT_EQ(test.GetXmlString().find("retries"), std::string::npos);
}

TEST(FullKeyTestDescription, AStateFileCanNameTheClass) {
    Persistent* created = PersistentClassRegistry::CreateObject("FullKeyTest");
    ASSERT_NE(dynamic_cast<FullKeyTest*>(created), nullptr);
    delete created;
}
