// The XML the host sends: every element names the component.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "host/CommandBuilder.h"

namespace {

using host::CommandBuilder;
using Kind = host::HostOptions::Request::Kind;

// Checks the command text that a CommandBuilder makes around the component name it was constructed
// with. Most checks compare whole strings, so attribute order, spacing and the absence of unset
// attributes all count. The escaping test parses the result with pugixml instead, because there
// the values have to survive and the choice of escapes does not matter. Every test makes its own
// const builder, so no state passes between them.
TEST(HostCommandBuilderTest, InitCarriesStateFileAndDebugOnlyWhenAsked) {
    const CommandBuilder builder("libkestrin.so");
    EXPECT_EQ(builder.Init("", false), "<init component=\"libkestrin.so\"/>");
    EXPECT_EQ(builder.Init("/tmp/kb.state", false),
              "<init component=\"libkestrin.so\" persistentFilename=\"/tmp/kb.state\"/>");
    EXPECT_EQ(builder.Init("", true), "<init component=\"libkestrin.so\" debugEnabled=\"1\"/>");
    EXPECT_EQ(builder.Init("s", true), "<init component=\"libkestrin.so\" persistentFilename=\"s\" debugEnabled=\"1\"/>");
}

// An empty path gives no command at all, not an uninit element without a file; the result then
// converts to false.
TEST(HostCommandBuilderTest, UninitOnlyWithAStateFile) {
    const CommandBuilder builder("libkestrin.so");
    EXPECT_FALSE(builder.Uninit(""));
    EXPECT_EQ(builder.Uninit("/tmp/kb.state"), "<uninit persistentFilename=\"/tmp/kb.state\"/>");
}

TEST(HostCommandBuilderTest, CommandsForEachRequest) {
    struct Case {
        host::HostOptions::Request request;
        std::optional<unsigned> retries;
        const char* xml;
    };
    // Retries of 0 are still written, because nullopt and not zero means unset. Raw XML gains the
    // component attribute, placed first, only if it names none: other.so stays as it is. The 2
    // given with the raw runTest adds no retries attribute, and text that is not XML passes
    // through unchanged.
    const Case cases[] = {
        {{Kind::Identify, "", "", ""}, std::nullopt, "<id component=\"libk.so\"/>"},
        {{Kind::Catalog, "", "", ""}, std::nullopt, "<catalog component=\"libk.so\"/>"},
        {{Kind::Version, "", "", ""}, std::nullopt, "<getDiagVersion component=\"libk.so\"/>"},
        {{Kind::RunTest, "keyboard0", "ledTest", ""}, std::nullopt,
         "<runTest component=\"libk.so\" device=\"keyboard0\" test=\"ledTest\"/>"},
        {{Kind::RunTest, "keyboard0", "ledTest", ""}, 0u,
         "<runTest component=\"libk.so\" device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>"},
        {{Kind::Raw, "", "", "<bogus/>"}, std::nullopt, "<bogus component=\"libk.so\"/>"},
        {{Kind::Raw, "", "", "<runTest device=\"d\" test=\"t\"><p/></runTest>"}, 2u,
         "<runTest component=\"libk.so\" device=\"d\" test=\"t\"><p/></runTest>"},
        {{Kind::Raw, "", "", "<id component=\"other.so\"/>"}, std::nullopt, "<id component=\"other.so\"/>"},
        {{Kind::Raw, "", "", "not <xml"}, std::nullopt, "not <xml"},
    };
    const CommandBuilder builder("libk.so");
    for (const Case& c : cases) {
        EXPECT_EQ(builder.Command(c.request, c.retries), c.xml);
    }
}

TEST(HostCommandBuilderTest, ValuesAreEscaped) {
    const CommandBuilder builder("lib\"k&<.so");
    const std::string xml =
        builder.Command({Kind::RunTest, "dev\"ice", "te<st>", ""}, std::nullopt);
    pugi::xml_document document;
    // Stops the test when the XML does not load; the lookups below would otherwise just report
    // empty strings.
    ASSERT_TRUE(document.load_string(xml.c_str())) << xml;
    const pugi::xml_node command = document.document_element();
    EXPECT_STREQ(command.attribute("component").value(), "lib\"k&<.so");
    EXPECT_STREQ(command.attribute("device").value(), "dev\"ice");
    EXPECT_STREQ(command.attribute("test").value(), "te<st>");
}

}  // namespace
