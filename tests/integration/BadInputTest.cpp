// Whatever text arrives, every command gets a well-formed reply and nothing crashes.

#include "integration/KestrinLibrary.h"

namespace {

using BadInputTest = LibraryTest;

// Sends broken, awkward and very large commands through the loaded library and parses each answer
// with pugixml. This helper fills the caller's document and returns its root, which is a handle
// into that document, so the document has to outlive the node. The library object comes from the
// LibraryTest fixture.
pugi::xml_node Root(pugi::xml_document& document, const std::string& xml) { return ParseXml(document, xml); }

}  // namespace

TEST_F(BadInputTest, MalformedCommandsGetAnErrorReply) {
    // The last one is an XML declaration with no element after it; like the empty string, it has
    // no command in it and gets the same error.
    const char* commands[] = {"", "   ", "<", "<a", "<a></b>", "not xml at all",
                              "\xff\xfe<\x01>", "<?xml version=\"1.0\"?>"};
    for (const char* command : commands) {
        pugi::xml_document document;
        const pugi::xml_node reply = Root(document, library.Execute(command));
        EXPECT_STREQ(reply.name(), "error") << command;
        EXPECT_STREQ(reply.attribute("key").value(), "Invalid XML") << command;
    }
}

TEST_F(BadInputTest, MarkupCharactersInValuesRoundTrip) {
    // The tab and the line feed are sent as character references, because an XML parser turns
    // literal ones in an attribute into spaces. The reply has to escape them the same way for this
    // comparison to hold.
    const std::string device = "a\"b'c<d>e&f g\th\ni";
    const std::string command =
        "<runTest device=\"a&quot;b&apos;c&lt;d&gt;e&amp;f g&#9;h&#10;i\" test=\"&lt;t&gt;\" component=\"x.so\"/>";
    pugi::xml_document document;
    const pugi::xml_node reply = Root(document, library.Execute(command));
    EXPECT_EQ(std::string(reply.attribute("device").value()), device);
    EXPECT_EQ(std::string(reply.attribute("test").value()), "<t>");
    EXPECT_EQ(std::string(reply.child("error").attribute("subject").value()), device);
    // The tag of an unknown command comes back as the subject of its error.
    pugi::xml_document unknown;
    EXPECT_STREQ(Root(unknown, library.Execute("<x-&#38;/>")).name(), "error");
}

TEST_F(BadInputTest, TenMegabyteCommandsAreAnswered) {
    // 10,485,760 characters, used in turn as an attribute that is ignored, as a tag name that
    // comes back whole, and as text in an element left open.
    const std::string padding(10 * 1024 * 1024, 'x');
    EXPECT_EQ(library.Execute("<getDiagVersion pad=\"" + padding + "\"/>"), "<diagVersion>8.7.0.3946A</diagVersion>");
    pugi::xml_document document;
    const pugi::xml_node reply = Root(document, library.Execute("<" + padding + "/>"));
    EXPECT_STREQ(reply.name(), "error");
    // Comparing the sizes makes a failure print two numbers and not ten megabytes.
    EXPECT_EQ(std::string(reply.attribute("subject").value()).size(), padding.size());
    pugi::xml_document garbage;
    EXPECT_STREQ(Root(garbage, library.Execute("<a>" + padding)).attribute("key").value(), "Invalid XML");
}
