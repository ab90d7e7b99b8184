#include "common/XmlObject.h"

#include <gtest/gtest.h>

#include <string>

#include "common/FrontendError.h"
#include "common/QuilError.h"
#include "support/StrictXml.h"
#include "support/WellFormedXml.h"

using namespace std::string_literals;

namespace {

const std::string replacement = "\xef\xbf\xbd";  // U+FFFD in UTF-8

}  // namespace

// The attributes stand in the order z, a, m, so storage sorted by name would fail the index checks
// below.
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
    // The text is put together from pieces: "\n  hello " and the CDATA content "<raw>" are joined,
    // while the white-space pieces around the two child elements are dropped. White space next to
    // real characters in the same piece stays, hence the leading line break.
    EXPECT_EQ(element.text, "\n  hello <raw>") << "white space alone between elements is no text";
}

TEST(XmlObject, MalformedTextRaisesInvalidXml) {
    // The numeric references probe the range check: 1114112 is 0x110000, one past the last code
    // point, and 4294967393 is 2^32 + 97, which would pass as 'a' if the number wrapped at 32
    // bits. The declarations probe the encoding: ISO-8859-1 and UTF-16 are refused even though the
    // rest is plain ASCII, and US-ASCII is refused here because raw bytes above 0x7F follow it.
    // The last text fails because a declaration must stand at the very start.
    for (const char* text : {"", "plain", "<a>", "<a></b>", "<?xml version=\"1.0\"?>", "<a x=\"1/>",
                             "<a>&#1;</a>", "<a x=\"&#xD800;\"/>", "<a>&#xFFFE;</a>", "<a>&#1114112;</a>",
                             "<a>&#4294967393;</a>", "<a>&#;</a>", "<a>&#x</a>", "<a>&unknown;</a>", "<a>&amp</a>",
                             "<a>AT&T</a>", "<a x=\"\xe7\"/>", "<a>\x01</a>", "<a/>\xff", "<\xc3\x28/>",
                             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>",
                             "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>",
                             "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><a>\xc3\xa7</a>",
                             "<?xml version=\"1.0\" encoding=\"\"?><a/>", "<?xml version=\"1.0\" encoding?><a/>",
                             "\n<?xml version=\"1.0\"?><a/>"}) {
        try {
            // The braces matter: with parentheses this line would declare a function taking a
            // parameter named text, and nothing would be parsed.
            XmlObject element{std::string(text)};
            // ADD_FAILURE does not end the test, so the remaining texts are still tried after one
            // is wrongly accepted.
            ADD_FAILURE() << "parsed: " << text;
        } catch (const QuilError& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid XML") << text;
        }
    }
}

TEST(XmlObject, ReferencesAreDecodedIntoUtf8) {
    // The references sit at the edges of what is allowed: U+D7FF and U+E000 on either side of the
    // surrogates, U+10000 as the first four-byte character and U+10FFFF as the last. "&#38;amp;"
    // must come out as the five characters "&amp;", because a decoded ampersand does not start a
    // new reference.
    const XmlObject element("<a x=\"&#x41;&#66;&#xe7;&#x20AC;&#x1F600;&#x10FFFF;&lt;&amp;&#38;amp;\">"
                            "&#9;&#xA;&#13;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&quot;&apos;&gt;</a>");
    EXPECT_EQ(element.GetAttributeValue("x", ""), "AB\xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf<&&amp;");
    EXPECT_EQ(element.text, "\t\n\r\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbd\xf0\x90\x80\x80\"'>");
    // The encoding name is accepted in lower case, and a reference may name a character the
    // declared encoding cannot hold: U+00E7 arrives as the two UTF-8 bytes C3 A7.
    const XmlObject declared("<?xml version=\"1.0\" encoding=\"us-ascii\"?><a>&#xe7;</a>");
    EXPECT_EQ(declared.text, "\xc3\xa7");
}

// Parsed attributes are appended as they come (the parser has already refused duplicates), so
// that a command with many attributes costs time in proportion to its length.
TEST(XmlObject, FortyThousandAttributesRoundTripInOrder) {
    std::string text = "<a";
    // The value is derived from the index, so that a value attached to the wrong name shows up: n2
    // must hold "14".
    for (int i = 0; i < 40000; ++i) text += " n" + std::to_string(i) + "=\"" + std::to_string(i * 7) + "\"";
    text += "/>";
    const XmlObject element(text);
    ASSERT_EQ(element.Attributes().size(), 40000u);
    for (int i : {0, 1, 19999, 39999}) {
        EXPECT_EQ(element.Attributes()[static_cast<std::size_t>(i)].first, "n" + std::to_string(i));
        EXPECT_EQ(element.GetAttributeValue("n" + std::to_string(i), ""), std::to_string(i * 7));
    }
    // The input is already in the writer's own layout, with one space before each attribute,
    // double quotes and "/>" for an empty element, so the output can be compared byte for byte.
    EXPECT_EQ(element.GetXmlString(), text);
    // The two attributes named n are kept apart by m, so comparing neighbours alone would not find
    // the duplicate.
    EXPECT_THROW(XmlObject("<a n=\"1\" m=\"2\" n=\"3\"/>"), QuilError) << "a duplicate attribute is not XML";
}

TEST(XmlObject, SetAttributeKeepsThePlaceOfAnExistingAttribute) {
    XmlObject element;
    element.name = "e";
    element.SetAttribute("a", "1");
    element.SetAttribute("b", std::string("2"));
    element.SetAttribute("a", "3");
    // The cast gives the null pointer the type of a C string; a null value is kept as an attribute
    // with an empty value, not left out.
    element.SetAttribute("c", static_cast<const char*>(nullptr));
    EXPECT_EQ(element.GetXmlString(), "<e a=\"3\" b=\"2\" c=\"\"/>");
}

TEST(XmlObject, EveryTextAndValueRoundTrips) {
    // Several values survive only if they are escaped: a parser turns a literal "\r\n" into "\n"
    // and white space in an attribute into blanks, and "]]>" may not stand raw in text. "&amp;
    // already escaped" has to gain a second level of escaping, or it would come back as "& already
    // escaped".
    const std::string values[] = {
        "plain", "quote\" apostrophe' lt< gt> amp&", "line\nbreak\r\nand\ttab", " ", "\n\t ",
        "  leading and trailing  ", "umlaut \xc3\xa4\xc3\xb6\xc3\xbc", "]]> end", "&amp; already escaped",
        "\r", "\r\n\t", "\xef\xbf\xbd \xf4\x8f\xbf\xbf \xee\x80\x80 \xed\x9f\xbf \x7f",
    };
    for (const std::string& value : values) {
        XmlObject element;
        element.name = "e";
        element.SetAttribute("v", value);
        element.text = value;
        XmlObject child;
        // The child has nothing but text, whereas the parent mixes text with an element. Values
        // such as " " must survive in both, although the parser drops white space that merely
        // separates elements.
        child.name = "c";
        child.text = value;
        element.AddObject(child);
        EXPECT_TRUE(WellFormedXml(element.GetXmlString()));
        const XmlObject parsed(element.GetXmlString());
        // The fallback "<absent>" equals none of the values, so a lost attribute cannot be
        // mistaken for a value read correctly.
        EXPECT_EQ(parsed.GetAttributeValue("v", "<absent>"), value) << element.GetXmlString();
        EXPECT_EQ(parsed.children.at(0).text, value) << element.GetXmlString();
        // The parent's own text is compared only here: had it been lost or altered in parsing, the
        // second writing would differ from the first.
        EXPECT_EQ(parsed.GetXmlString(), element.GetXmlString());
    }
}

// Texts from files, device lists, the host and catalogs may hold anything; what is written of
// them is always XML, with each byte sequence that is not UTF-8 and each character XML does not
// allow replaced by U+FFFD.
TEST(XmlObject, TextsThatAreNotXmlCharactersAreWrittenWithReplacementCharacters) {
    // The number of replacements follows a rule: a valid beginning that is cut short counts once
    // (E2 82 gives one), while bytes that can form no valid beginning count one by one (the
    // surrogate ED A0 80 gives three). Literals ending in s keep their embedded NUL, which a plain
    // C string would end at. "fran\xe7" is split from "ais" because the hex escape would otherwise
    // swallow the 'a'.
    const struct {
        std::string value;
        std::string written;
    } cases[] = {
        {"Acme\x01KB", "Acme" + replacement + "KB"},
        {"control \x02\x1f\x0b\x0c\x1b chars", "control " + replacement + replacement + replacement + replacement +
                                                     replacement + " chars"},
        {"nul \x00 end"s, "nul " + replacement + " end"},
        {"Clavier fran\xe7" "ais", "Clavier fran" + replacement + "ais"},
        {"\xff\xfe", replacement + replacement},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong " + replacement + replacement + " " + replacement + replacement + replacement},
        {"surrogate \xed\xa0\x80", "surrogate " + replacement + replacement + replacement},
        {"beyond \xf4\x90\x80\x80", "beyond " + replacement + replacement + replacement + replacement},
        {"cut \xe2\x82", "cut " + replacement},
        {"cut \xf0\x9f\x98 then", "cut " + replacement + " then"},
        {"lone \x80\xbf", "lone " + replacement + replacement},
        {"noncharacters \xef\xbf\xbe\xef\xbf\xbf", "noncharacters " + replacement + replacement},
        {"kept \xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80\xef\xb7\x90", "kept \xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80\xef\xb7\x90"},
        {"\x01", replacement},
        {"\x01 \t", replacement + " \t"},
    };
    for (const auto& c : cases) {
        XmlObject element;
        element.name = "e";
        element.SetAttribute("v", c.value);
        element.text = c.value;
        const std::string written = element.GetXmlString();
        const StrictDocument parsed = StrictXml::Parse(written);
        // An assertion, because the parsed tree is of no use once the strict parser reports an
        // error; it ends the whole test at the first such case.
        ASSERT_EQ(parsed.error, "") << written;
        EXPECT_EQ(parsed.root.Attribute("v"), c.written) << written;
        EXPECT_EQ(parsed.root.text, c.written) << written;
        // A second pass must change nothing: U+FFFD is itself an allowed character and is not
        // replaced again.
        EXPECT_EQ(XmlObject(written).GetXmlString(), written) << "what is written reads back as it was written";
    }
}

// Long runs of plain characters are copied in blocks; a byte that needs escaping or replacing
// must be found wherever it stands in a block, and read back as the same byte written alone
// between plain characters.
TEST(XmlObject, EveryByteIsWrittenAlikeWhereverItStandsInALongValue) {
    constexpr std::size_t length = 40;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int byte = 0; byte < 256; ++byte) {
        XmlObject alone;
        alone.name = "e";
        alone.SetAttribute("v", "a" + std::string(1, static_cast<char>(byte)) + "a");
        alone.text = alone.GetAttributeValue("v", "");
        const StrictDocument expected = StrictXml::Parse(alone.GetXmlString());
        ASSERT_EQ(expected.error, "") << "byte " << byte;
        // Cuts off the two surrounding 'a's, leaving what the byte was read back as. This may be
        // longer than one byte: 0x01 becomes the three bytes of U+FFFD, so five bytes are read and
        // the middle three kept.
        const std::string read = expected.root.Attribute("v").substr(1, expected.root.Attribute("v").size() - 2);
        // Taken separately from the attribute, so that the two are each compared with their own
        // result.
        const std::string readInText = expected.root.text.substr(1, expected.root.text.size() - 2);
        // Runs from 1 to 38, so that the byte has a plain character on both sides, as in the
        // reference value above.
        for (std::size_t at = 1; at + 1 < length; ++at) {
            std::string value(length, 'a');
            value[at] = static_cast<char>(byte);
            XmlObject element;
            element.name = "e";
            element.SetAttribute("v", value);
            element.text = value;
            const std::string written = element.GetXmlString();
            const StrictDocument parsed = StrictXml::Parse(written);
            ASSERT_EQ(parsed.error, "") << "byte " << byte << " at " << at << ": " << written;
            // With at = 1, one 'a', the byte's reading and 38 more 'a's are expected; the total
            // length grows when the byte is replaced by a longer sequence.
            EXPECT_EQ(parsed.root.Attribute("v"), std::string(at, 'a') + read + std::string(length - at - 1, 'a'))
                << "byte " << byte << " at " << at;
            EXPECT_EQ(parsed.root.text, std::string(at, 'a') + readInText + std::string(length - at - 1, 'a'))
                << "byte " << byte << " at " << at;
        }
    }
}

// Names are the program's own constants, but whatever a name holds, the element is written
// well-formed: a byte a name cannot have becomes '_', an empty name is "_", and an attribute
// whose changed name another attribute is written under is left out.
TEST(XmlObject, NamesThatXmlDoesNotAllowAreWrittenWellFormed) {
    // The first character has stricter rules than the rest: "1st" becomes "_st" and "-x" becomes
    // "_x", while the digit and hyphen in "plain-name_1.x:y" stay. Replacement goes byte by byte,
    // so the two bytes of one umlaut become "__".
    const struct {
        std::string name;
        std::string written;
    } elements[] = {
        {"plain-name_1.x:y", "plain-name_1.x:y"}, {"", "_"}, {"a b", "a_b"}, {"1st", "_st"}, {"-x", "_x"},
        {"x<y>", "x_y_"}, {"x\"/", "x__"}, {"fran\xe7" "ais", "fran_ais"}, {"\xc3\xa4", "__"}, {"a\x01"s, "a_"},
        {"a\x00" "b"s, "a_b"},
    };
    for (const auto& c : elements) {
        XmlObject element;
        element.name = c.name;
        XmlObject child;
        child.name = c.name;
        element.AddObject(child);
        const std::string written = element.GetXmlString();
        const StrictDocument parsed = StrictXml::Parse(written);
        ASSERT_EQ(parsed.error, "") << written;
        EXPECT_EQ(parsed.root.name, c.written) << written;
        ASSERT_EQ(parsed.root.children.size(), 1u) << written;
        EXPECT_EQ(parsed.root.children[0].name, c.written) << written;
    }
    XmlObject element;
    element.name = "e";
    // Each attribute's value is its original name, which shows who won a clash. "a b" would be
    // written as a_b, but the attribute really called a_b keeps that name although it was added
    // later; "" and "1" give way to "_" in the same way. x="1" clashes with nothing and is written
    // as x__1_.
    for (const char* attribute : {"", "a b", "a_b", "x=\"1\"", "ok", "_", "1"}) element.SetAttribute(attribute, attribute);
    const std::string written = element.GetXmlString();
    EXPECT_TRUE(WellFormedXml(written));
    EXPECT_EQ(written, "<e a_b=\"a_b\" x__1_=\"x=&quot;1&quot;\" ok=\"ok\" _=\"_\"/>");
}

// Events are written without building an element; they must read as the element would.
TEST(XmlObject, AnEmptyElementIsWrittenAsTheElementOfItsAttributesIs) {
    const std::initializer_list<XmlObject::AttributeView> attributes[] = {
        {},
        {{"component", "libkestrin.so"}, {"caption", "Building Catalog"}, {"description", ""}},
        {{"caption", "<&>\"'\t\r\n"}, {"description", "  "}, {"value", "cut \xC3 nul \x01 \xEF\xBF\xBE"}},
        {{"", "empty"}, {"a b", "1"}, {"a_b", "2"}, {"x=\"1\"", "3"}, {"_", "4"}},
    };
    for (const char* name : {"diagEvent", "", "a b"}) {
        for (const auto& list : attributes) {
            XmlObject element;
            element.name = name;
            for (const auto& [attr, value] : list) element.SetAttribute(attr, std::string(value));
            EXPECT_EQ(XmlObject::EmptyElementXml(name, list), element.GetXmlString());
        }
    }
}

TEST(XmlObject, AnUnnamedElementIsWrittenWellFormedAndReadBackUnnamed) {
    XmlObject list;  // a parameter list is an element without a name
    XmlObject test;
    test.name = "test";
    test.AddObject(list);
    // The name "_" stands for an empty name in the written form, and the parser turns it back into
    // an empty one below.
    EXPECT_EQ(test.GetXmlString(), "<test><_/></test>");
    const XmlObject parsed(test.GetXmlString());
    ASSERT_EQ(parsed.children.size(), 1u);
    EXPECT_EQ(parsed.children[0].name, "");
}

namespace {

// Builds a single chain: Nested(2) is "<a><a></a></a>".
std::string Nested(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text;
}

// Follows the first child alone, which is enough for the chains from Nested; a leaf counts as 1.
int Depth(const XmlObject& element) { return element.children.empty() ? 1 : 1 + Depth(element.children[0]); }

}  // namespace

TEST(XmlObject, ElementsNestedDeeperThanTheLimitAreInvalidXml) {
    // The limit is inclusive: exactly maxDepth levels still parse, and one more is refused.
    EXPECT_EQ(Depth(XmlObject(Nested(XmlObject::maxDepth))), XmlObject::maxDepth);
    // Far deeper than a thread's stack could follow element by element.
    for (const int levels : {XmlObject::maxDepth + 1, 100000}) {
        try {
            XmlObject element{Nested(levels)};
            ADD_FAILURE() << "parsed " << levels << " levels";
        } catch (const QuilError& e) {
            EXPECT_EQ(e.GetMessage(), "Invalid XML");
            // The 256 is written out and not taken from maxDepth, so a limit changed in the
            // message has to be changed here as well.
            EXPECT_EQ(e.GetSubject(), "elements nested deeper than 256");
        }
    }
}

TEST(XmlObject, FindFirstMatchSearchesDescendantsWithAnAttributeFilter) {
    // The "retries" with value 1 lies deeper but comes earlier in the document than the one with
    // value 2. Finding 1 below shows that the search goes down into each child before moving to
    // the next, not level by level.
    XmlObject root("<test><parameter name=\"a\"/><group><parameter name=\"retries\" defaultValue=\"1\"/></group>"
                   "<parameter name=\"retries\" defaultValue=\"2\"/></test>");
    EXPECT_EQ(root.FindFirstMatch("parameter", "")->GetAttributeValue("name", ""), "a");
    XmlObject* retries = root.FindFirstMatch("parameter", "@name='retries'");
    ASSERT_NE(retries, nullptr);
    EXPECT_EQ(retries->GetAttributeValue("defaultValue", ""), "1");
    // The result points into the tree and is no copy: the change made through it appears when root
    // is written.
    retries->SetAttribute("defaultValue", "0");
    EXPECT_NE(root.GetXmlString().find("defaultValue=\"0\""), std::string::npos);
    EXPECT_EQ(root.FindFirstMatch("parameter", "@name=\"a\"")->GetAttributeValue("name", ""), "a");
    EXPECT_EQ(root.FindFirstMatch("parameter", "@name='none'"), nullptr);
    EXPECT_EQ(root.FindFirstMatch("test", ""), nullptr) << "the element itself is not its descendant";
    EXPECT_EQ(root.FindObjects("parameter").size(), 3u);
    EXPECT_TRUE(root.FindObjects("error").empty());
    // A filter that cannot be understood raises an error, so that it is not confused with a null
    // result, which means that nothing matched.
    for (const char* filter : {"name='a'", "@name", "@='a'", "@name=a", "@name='a"})
        EXPECT_THROW(root.FindFirstMatch("parameter", filter), QuilError) << filter;
}

TEST(XmlObject, PropertiesHaveTheirFixedLayout) {
    XmlObject device;
    device.name = "device";
    device.AddProperty("Speed", "Geschwindigkeit", "30.0rps", 0);
    // The last argument acts as a yes or no: 5 is written as techDetail "1", and 0 above as "0".
    device.AddProperty("IRQ", "IRQ", "1", 5);
    EXPECT_EQ(device.GetXmlString(),
              "<device><property name=\"Speed\" caption=\"Geschwindigkeit\" value=\"30.0rps\" techDetail=\"0\"/>"
              "<property name=\"IRQ\" caption=\"IRQ\" value=\"1\" techDetail=\"1\"/></device>");
}

TEST(QuilError, RendersCodeKeySubjectTextAndCrossReferencesInOrder) {
    // The third argument, "extra", does not appear in the XML expected below; the message serves
    // as both key and text, and the angle brackets of the subject are escaped.
    QuilError error("Device not found", "kb<7>", "extra");
    error.CrossReference("frontEnd", "frontEnd");
    error.CrossReference("kbDevice", "ID");
    // The code is computed and not spelled out, so this test checks the layout alone; the codes
    // themselves are fixed in the next test.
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

// The element is used where the error's text used to be read back: both must write alike,
// also once a run has put more text around the error's own.
TEST(QuilError, TheElementWritesAsItsTextReadBackWhateverTheTextsHold) {
    const char* const texts[] = {"<&>\"'", "line\r\nnext\ttab", "  \n", "nul\x01byte", "cut \xC3",
                                 "cut \xE2\x82", "\xEF\xBF\xBE not a character", "\xC3\xA4 fine", ""};
    for (const char* text : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        QuilError error(text, text, "");
        error.CrossReference(text, "ID");
        XmlObject element = error.GetXmlElement();
        XmlObject readBack(error.GetXml());
        EXPECT_EQ(element.GetXmlString(), readBack.GetXmlString());
        for (XmlObject* each : {&element, &readBack}) each->text = std::string("keyboard, ") + each->text + ", Ran on CPU 0";
        EXPECT_EQ(element.GetXmlString(), readBack.GetXmlString());
    }
}

// A code is "Q" and eight upper-case hex digits of the message's 32-bit FNV-1a hash. For "a",
// 811C9DC5 xor 61 is 811C9DA4, and multiplying by the prime 01000193 modulo 2^32 gives E40C292C.
// Rewording a message, even in the case of one letter, therefore changes its code.
TEST(QuilError, CodesAreStablePerMessage) {
    EXPECT_EQ(QuilWarning::ErrorCode(""), "Q811C9DC5");  // the FNV-1a offset basis
    EXPECT_EQ(QuilWarning::ErrorCode("a"), "QE40C292C");
    EXPECT_NE(QuilWarning::ErrorCode("Invalid Command"), QuilWarning::ErrorCode("Invalid command"));
}
