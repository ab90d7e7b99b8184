#include "common/XmlObject.h"

#include <gtest/gtest.h>

#include "common/FrontendError.h"
#include "common/QuilError.h"

TEST(XmlObject, ParsesNameTextAttributesInOrderAndChildren) {
    const XmlObject element("<?xml version=\"1.0\"?>\n<runTest z=\"1\" a=\"2\" m=\"&amp;\">\n  <child x=\"y\"/>\n"
                            "  hello <![CDATA[<raw>]]>\n  <child/>\n</runTest>");
    EXPECT_EQ(element.name, "runTest");
    ASSERT_EQ(element.Attributes().size(), 3u);
    EXPECT_EQ(element.Attributes()[0].first, "z");
    EXPECT_EQ(element.Attributes()[1].first, "a");
    EXPECT_EQ(element.GetAttributeValue("m", ""), "&");
    EXPECT_EQ(element.GetAttributeValue("missing", "fallback"), "fallback");
    ASSERT_EQ(element.children.size(), 2u);
    EXPECT_EQ(element.children[0].GetAttributeValue("x", ""), "y");
    EXPECT_EQ(element.text, "\n  hello <raw>") << "white space alone between elements is no text";
}

TEST(XmlObject, MalformedTextRaisesInvalidXml) {
    for (const char* text : {"", "plain", "<a>", "<a></b>", "<?xml version=\"1.0\"?>", "<a x=\"1/>"}) {
        try {
            XmlObject element{std::string(text)};
            ADD_FAILURE() << "parsed: " << text;
        } catch (const QuilError& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid XML") << text;
        }
    }
}

TEST(XmlObject, SetAttributeKeepsThePlaceOfAnExistingAttribute) {
    XmlObject element;
    element.name = "e";
    element.SetAttribute("a", "1");
    element.SetAttribute("b", std::string("2"));
    element.SetAttribute("a", "3");
    element.SetAttribute("c", static_cast<const char*>(nullptr));
    EXPECT_EQ(element.GetXmlString(), "<e a=\"3\" b=\"2\" c=\"\"/>");
}

TEST(XmlObject, EveryTextAndValueRoundTrips) {
    const std::string values[] = {
        "plain", "quote\" apostrophe' lt< gt> amp&", "line\nbreak\r\nand\ttab", " ", "\n\t ",
        "  leading and trailing  ", "control \x01\x02\x1f chars", "umlaut \xc3\xa4\xc3\xb6\xc3\xbc", "]]> end",
        "invalid utf8 \xff\xfe", "&amp; already escaped",
    };
    for (const std::string& value : values) {
        XmlObject element;
        element.name = "e";
        element.SetAttribute("v", value);
        element.text = value;
        XmlObject child;
        child.name = "c";
        child.text = value;
        element.AddObject(child);
        const XmlObject parsed(element.GetXmlString());
        EXPECT_EQ(parsed.GetAttributeValue("v", "<absent>"), value) << element.GetXmlString();
        EXPECT_EQ(parsed.children.at(0).text, value) << element.GetXmlString();
        EXPECT_EQ(parsed.GetXmlString(), element.GetXmlString());
    }
}

TEST(XmlObject, AnUnnamedElementIsWrittenWellFormedAndReadBackUnnamed) {
    XmlObject list;  // a parameter list is an element without a name
    XmlObject test;
    test.name = "test";
    test.AddObject(list);
    EXPECT_EQ(test.GetXmlString(), "<test><_/></test>");
    const XmlObject parsed(test.GetXmlString());
    ASSERT_EQ(parsed.children.size(), 1u);
    EXPECT_EQ(parsed.children[0].name, "");
}

namespace {

std::string Nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

int Depth(const XmlObject& element) { return element.children.empty() ? 1 : 1 + Depth(element.children[0]); }

}  // namespace

TEST(XmlObject, ElementsNestedDeeperThanTheLimitAreInvalidXml) {
    EXPECT_EQ(Depth(XmlObject(Nested(XmlObject::maxDepth))), XmlObject::maxDepth);
    // Far deeper than a thread's stack could follow element by element.
    for (const int levels : {XmlObject::maxDepth + 1, 100000}) {
        try {
            XmlObject element{Nested(levels)};
            ADD_FAILURE() << "parsed " << levels << " levels";
        } catch (const QuilError& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid XML");
            EXPECT_EQ(e.GetSubject(), "elements nested deeper than 256");
        }
    }
}

TEST(XmlObject, FindFirstMatchSearchesDescendantsWithAnAttributeFilter) {
    XmlObject root("<test><parameter name=\"a\"/><group><parameter name=\"retries\" defaultValue=\"1\"/></group>"
                   "<parameter name=\"retries\" defaultValue=\"2\"/></test>");
    EXPECT_EQ(root.FindFirstMatch("parameter", "")->GetAttributeValue("name", ""), "a");
    XmlObject* retries = root.FindFirstMatch("parameter", "@name='retries'");
    ASSERT_NE(retries, nullptr);
    EXPECT_EQ(retries->GetAttributeValue("defaultValue", ""), "1");
    retries->SetAttribute("defaultValue", "0");
    EXPECT_NE(root.GetXmlString().find("defaultValue=\"0\""), std::string::npos);
    EXPECT_EQ(root.FindFirstMatch("parameter", "@name=\"a\"")->GetAttributeValue("name", ""), "a");
    EXPECT_EQ(root.FindFirstMatch("parameter", "@name='none'"), nullptr);
    EXPECT_EQ(root.FindFirstMatch("test", ""), nullptr) << "the element itself is not its descendant";
    EXPECT_EQ(root.FindObjects("parameter").size(), 3u);
    EXPECT_TRUE(root.FindObjects("error").empty());
    for (const char* filter : {"name='a'", "@name", "@='a'", "@name=a", "@name='a"})
        EXPECT_THROW(root.FindFirstMatch("parameter", filter), QuilError) << filter;
}

TEST(XmlObject, PropertiesHaveTheirFixedLayout) {
    XmlObject device;
    device.name = "device";
    device.AddProperty("Speed", "Geschwindigkeit", "30.0rps", 0);
    device.AddProperty("IRQ", "IRQ", "1", 5);
    EXPECT_EQ(device.GetXmlString(),
              "<device><property name=\"Speed\" caption=\"Geschwindigkeit\" value=\"30.0rps\" techDetail=\"0\"/>"
              "<property name=\"IRQ\" caption=\"IRQ\" value=\"1\" techDetail=\"1\"/></device>");
}

TEST(QuilError, RendersCodeKeySubjectTextAndCrossReferencesInOrder) {
    QuilError error("Device not found", "kb<7>", "extra");
    error.CrossReference("frontEnd", "frontEnd");
    error.CrossReference("kbDevice", "ID");
    const std::string code = QuilWarning::ErrorCode("Device not found");
    EXPECT_EQ(error.GetXml(), "<error errorCode=\"" + code +
                                  "\" key=\"Device not found\" subject=\"kb&lt;7&gt;\">Device not found"
                                  "<crossReference class=\"frontEnd\" name=\"frontEnd\"/>"
                                  "<crossReference class=\"kbDevice\" name=\"ID\"/></error>");
    EXPECT_EQ(QuilWarning("Not Implemented", "").GetXml(),
              "<warning errorCode=\"" + QuilWarning::ErrorCode("Not Implemented") +
                  "\" key=\"Not Implemented\" subject=\"\">Not Implemented</warning>");
    EXPECT_STREQ(FrontendError("Parameter outside acceptable range", "").GetTagName(), "error");
}

TEST(QuilError, CodesAreStablePerMessage) {
    EXPECT_EQ(QuilWarning::ErrorCode(""), "Q811C9DC5");  // the FNV-1a offset basis
    EXPECT_EQ(QuilWarning::ErrorCode("a"), "QE40C292C");
    EXPECT_NE(QuilWarning::ErrorCode("Invalid Command"), QuilWarning::ErrorCode("Invalid command"));
}
