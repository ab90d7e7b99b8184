// What the component reads and writes is XML 1.0 in UTF-8, judged by a strict parser: texts from
// files and from the host that are not UTF-8 or hold characters XML forbids reach the replies
// with those replaced by U+FFFD, and commands or prompt answers that XML rejects are refused.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "integration/KestrinLibrary.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Expected texts are built by joining this constant in, so the comparisons are byte for byte and
// show how many replacements were made, not just that some were.
const std::string replacement = "\xef\xbf\xbd";  // U+FFFD in UTF-8

// Searches depth first and tests an element before its children, so the first match in document
// order wins. The result points into the tree it was given and is valid only while that
// StrictDocument lives; it is null when nothing matches.
const StrictElement* FindProperty(const StrictElement& element, const std::string& name) {
    if (element.name == "property" && element.Attribute("name") == name) return &element;
    for (const StrictElement& child : element.children)
        if (const StrictElement* found = FindProperty(child, name)) return found;
    return nullptr;
}

// The sample component with the device "sample0" (tests/sample), identification pointed at
// files the test writes.
class XmlConformanceTest : public ::testing::Test {
protected:
    // The order matters: HostEvents is shared by the whole process, so what an earlier test left
    // is cleared first, and the state file must exist before Initialize is told to restore from
    // it. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        HostEvents::Instance().Reset();
        // The process id keeps test processes running at the same time apart. Tests within one
        // process reuse the name, which works because TearDown removes the directory.
        directory = fs::temp_directory_path() / ("kestrin-xml-" + std::to_string(getpid()));
        fs::create_directories(directory);
        // The cast is the only statement of the exported function's signature. The compiler cannot
        // check it, so it has to change together with the function in the sample library.
        const auto write = reinterpret_cast<int (*)(const char*)>(library.Symbol("KestrinSampleWriteState"));
        ASSERT_NE(write, nullptr);
        ASSERT_EQ(write((directory / "state").c_str()), 1);
        library.Initialize(("<init persistentFilename=\"" + (directory / "state").string() + "\"/>").c_str());
        library.Register(&HostEvents::Callback);
    }
    // The directory goes last, because the state file and the discovery files that the library was
    // pointed at lie in it.
    void TearDown() override {
        UseDiscoveryFiles(nullptr, nullptr);
        library.Uninitialize(nullptr);
        fs::remove_all(directory);
    }

    // Binary mode and a std::string keep every byte, NUL included. The temporary stream closes at
    // the end of its statement, so the content is in the file before the path is returned. A
    // second call with the same name replaces the content, which IdentifiedType relies on when it
    // is called in a loop.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = directory / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The ASSERT leaves only this function; a caller carries on after it fails. Passing c_str() is
    // fine in IdentifiedType because both paths stay alive until after its Execute call.
    void UseDiscoveryFiles(const char* inputDevices, const char* modelDescription) {
        using Use = void (*)(const char*, const char*);
        const auto use = reinterpret_cast<Use>(library.Symbol("KestrinSampleUseDiscoveryFiles"));
        ASSERT_NE(use, nullptr);
        use(inputDevices, modelDescription);
    }
    // The keyboard's type as the identification reply gives it to a strict parser.
    std::string IdentifiedType(const std::string& deviceList, const std::string& modelFile) {
        const fs::path devices = Write("devices", deviceList);
        const fs::path model = Write("kbmodel_desc.txt", modelFile);
        UseDiscoveryFiles(devices.c_str(), model.c_str());
        const std::string reply = library.Execute("<id component=\"libkestrin.so\"/>");
        const StrictDocument parsed = StrictXml::Parse(reply);
        // Failures come back as text in angle brackets, so the caller's EXPECT_EQ prints the
        // reason. No expected type starts with "<", so such a text cannot pass for a match.
        if (!parsed.error.empty()) return "<ill-formed: " + parsed.error + ">";
        const StrictElement* type = FindProperty(parsed.root, "Type");
        return type ? type->Attribute("value") : "<no Type property in " + reply + ">";
    }
    // The run's state and the key of its first error ("" without one).
    std::pair<std::string, std::string> RunAnswering(const std::string& answer) {
        HostEvents::Instance().Answer(std::vector<std::string>(8, answer));  // the prompt is one of these events
        const StrictDocument reply = StrictXml::Parse(library.Execute(
            "<runTest component=\"libkestrin.so\" device=\"sample0\" test=\"scripted\" retries=\"0\" script=\"prompt\"/>"));
        // Only direct children of the reply count, and the first non-empty key is kept; later
        // errors do not overwrite it.
        std::string error;
        for (const StrictElement& child : reply.root.children)
            if (child.name == "error" && error.empty()) error = child.Attribute("key");
        return {reply.root.Attribute("currentState"), error};
    }

    // As a fixture member the library is created anew for each test and destroyed after TearDown,
    // which still calls into it.
    KestrinLibrary library{KESTRIN_SAMPLE_LIBRARY};
    fs::path directory;
};

// The name carries a control character and two bytes that are not UTF-8, so the device list is bad
// input as well as the model file. The literal is split after \xe7 because a hex escape takes in
// all hex digits that follow, and the "a" of "ais" is one.
const std::string usbKeyboard =
    "I: Bus=0003 Vendor=413c Product=2113 Version=0110\n"
    "N: Name=\"Acme\x01 Clavier fran\xe7" "ais \xff\"\n"
    "P: Phys=usb-0000:00:14.0-1/input0\n"
    "H: Handlers=kbd event3 leds \n"
    "\n";

}  // namespace

// The number of replacements is part of the contract. ED cannot be followed by A0, so the
// surrogate ED A0 80 gives three, one per byte, and C0 AF gives two. E2 82 is a correct start that
// breaks off and gives one, as does each complete but forbidden character such as EF BF BE. DEL is
// allowed in XML 1.0 and stays. The s suffix keeps the text after the NUL.
TEST_F(XmlConformanceTest, AModelLineThatIsNotXmlTextIsWrittenWithReplacementCharacters) {
    const struct {
        std::string line;
        std::string type;
    } cases[] = {
        {"Acme\x01KB", "Acme" + replacement + "KB"},
        {"Clavier fran\xe7" "ais", "Clavier fran" + replacement + "ais"},
        {"NUL\x00 and DEL\x7f"s, "NUL" + replacement + " and DEL\x7f"},
        {"not a character \xef\xbf\xbe\xef\xbf\xbf", "not a character " + replacement + replacement},
        {"surrogate \xed\xa0\x80 overlong \xc0\xaf", "surrogate " + replacement + replacement + replacement +
                                                         " overlong " + replacement + replacement},
        {"cut \xe2\x82", "cut " + replacement},
        {"tab\there \xc3\xa7 \xf0\x9f\x98\x80", "tab\there \xc3\xa7 \xf0\x9f\x98\x80"},
    };
    // The added second line shows that the type is the first line only. It also means the cut
    // sequence E2 82 is ended by a newline, not by the end of the file.
    for (const auto& c : cases) EXPECT_EQ(IdentifiedType(usbKeyboard, c.line + "\nsecond line\n"), c.type) << c.line;
}

TEST_F(XmlConformanceTest, CommandsThatXmlRejectsAreInvalidXml) {
    const char* version = "<getDiagVersion/>";
    // The reply to the plain command is the yardstick for the well-formed variants below.
    const std::string accepted = library.Execute(version);
    // Several entries sit on a limit. 1114112 is 0x110000, one past the last code point, and F4 90
    // 80 80 is the same value in bytes. 4294967362 is 2^32 + 66, so a parser that let a 32-bit
    // number wrap would take it for "B"; 0x100000041 would likewise become "A".
    const char* commands[] = {
        // references to characters XML does not allow
        "<getDiagVersion x=\"&#1;\"/>", "<getDiagVersion x=\"&#0;\"/>", "<getDiagVersion x=\"&#x1F;\"/>",
        "<getDiagVersion x=\"&#xD800;\"/>", "<getDiagVersion x=\"&#xDFFF;\"/>", "<getDiagVersion x=\"&#xFFFE;\"/>",
        "<getDiagVersion x=\"&#xFFFF;\"/>", "<getDiagVersion x=\"&#1114112;\"/>", "<getDiagVersion x=\"&#x110000;\"/>",
        "<getDiagVersion>&#4294967362;</getDiagVersion>", "<getDiagVersion>&#x100000041;</getDiagVersion>",
        "<getDiagVersion>a&#1;b</getDiagVersion>",
        // references that are not references
        "<getDiagVersion x=\"&#;\"/>", "<getDiagVersion x=\"&#x;\"/>", "<getDiagVersion x=\"&#12a;\"/>",
        "<getDiagVersion x=\"&#65\"/>", "<getDiagVersion x=\"&nosuch;\"/>", "<getDiagVersion x=\"a & b\"/>",
        // bytes that are not UTF-8, and characters XML does not allow written as they are
        "<getDiagVersion x=\"fran\xe7" "ais\"/>", "<getDiagVersion x=\"\xff\"/>", "<getDiagVersion x=\"\xc0\xaf\"/>",
        "<getDiagVersion x=\"\xed\xa0\x80\"/>", "<getDiagVersion x=\"\xf4\x90\x80\x80\"/>",
        "<getDiagVersion x=\"\xf8\x88\x80\x80\x80\"/>", "<getDiagVersion x=\"\xe2\x82\"/>",
        "<getDiagVersion>\xe2\x82</getDiagVersion>", "<getDiagVersion x=\"\x01\"/>", "<getDiagVersion>\x1b</getDiagVersion>",
        "<getDiagVersion x=\"\xef\xbf\xbe\"/>", "<getDiagVersion/><!-- \x01 -->", "<getDiagVersion/>\xe7",
        "<getDiagVersion><![CDATA[\xff]]></getDiagVersion>",
        // an echoed value or tag
        "<runTest device=\"kb&#1;\" test=\"t\"/>", "<runTest device=\"kb\xe7\" test=\"t\"/>", "<no\xe7" "Command/>",
        // encodings the text is not in, or that are not known
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><getDiagVersion/>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?><getDiagVersion/>",
        "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><getDiagVersion/>",
        "<?xml version=\"1.0\" encoding=\"no-such-encoding\"?><getDiagVersion/>",
        "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><getDiagVersion x=\"\xc3\xa7\"/>",
        "<?xml version=\"1.0\" encoding=UTF-8?><getDiagVersion/>",
        " <?xml version=\"1.0\"?><getDiagVersion/>",
    };
    for (const char* command : commands) {
        const StrictDocument reply = StrictXml::Parse(library.Execute(command));
        EXPECT_EQ(reply.root.name, "error") << command;
        EXPECT_EQ(reply.root.Attribute("key"), "Invalid XML") << command;
    }
    // These are the accepted neighbours of the refused values: D7FF and E000 on either side of the
    // surrogates, FFFD just before FFFE, and 1114111 as the last code point. Inside CDATA and
    // comments "&#1;" is plain text, not a reference. US-ASCII is accepted here because the bytes
    // really are ASCII.
    const char* wellFormed[] = {
        "<getDiagVersion x=\"&#9;&#10;&#13;&#x20;&#xD7FF;&#xE000;&#xFFFD;&#x10000;&#x10FFFF;&#1114111;\"/>",
        "<getDiagVersion x=\"&amp;&lt;&gt;&quot;&apos;&#38;\">&#x41;<![CDATA[&#1; & <]]><!-- &#1; --></getDiagVersion>",
        "<getDiagVersion x=\"\xc3\xa7\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbd\"/>",
        "\xef\xbb\xbf<getDiagVersion/>",
        "<?xml version=\"1.0\"?><getDiagVersion/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><getDiagVersion/>",
        "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n<getDiagVersion/>",
        "<?xml version=\"1.0\" encoding = \"US-ASCII\" ?><getDiagVersion/>",
    };
    for (const char* command : wellFormed) EXPECT_EQ(library.Execute(command), accepted) << command;
}

TEST_F(XmlConformanceTest, TabNewlineAndCarriageReturnRoundTripExactly) {
    const std::string value = "a\tb\nc\rd\r\ne";
    // The device is given as character references, which attribute normalization leaves alone. The
    // values come back unchanged only if the reply writes these characters as references too; even
    // the pair &#13;&#10; must stay two characters.
    const StrictDocument reply = StrictXml::Parse(
        library.Execute("<runTest device=\"a&#9;b&#10;c&#13;d&#13;&#10;e\" test=\"t\" component=\"x.so\"/>"));
    EXPECT_EQ(reply.root.Attribute("device"), value);
    ASSERT_FALSE(reply.root.children.empty());
    // The error child repeats the device as its subject, so a second place that writes the value
    // is checked. The ASSERT before it guards the index.
    EXPECT_EQ(reply.root.children[0].Attribute("subject"), value);
    // Written as they are, XML reads them as spaces (and a line end as one).
    const StrictDocument raw = StrictXml::Parse(library.Execute("<runTest device=\"a\tb\nc\r\nd\" test=\"t\"/>"));
    // The CR LF pair first becomes one line end and then one space, so eight characters go in and
    // seven come out.
    EXPECT_EQ(raw.root.Attribute("device"), "a b c d");
}

TEST_F(XmlConformanceTest, APromptAnswerThatXmlRejectsFailsTheRunAsInvalidXml) {
    using Outcome = std::pair<std::string, std::string>;
    // The two valid answers set the baseline: "0" passes, even with unusual but legal characters
    // in the note, and "1" fails with a different key.
    EXPECT_EQ(RunAnswering("<answer value=\"0\" note=\"&#xFFFD;&#9;\xc3\xa7\"/>"), Outcome("passed", ""));
    EXPECT_EQ(RunAnswering("<answer value=\"1\"/>"), Outcome("failed", "Missing Error Description"));
    // Nearly all of these carry the value "0", which would pass if the answer were read leniently,
    // so the failure has to come from the XML check. The last one is bad only after its root
    // element, so the answer must be checked to its end.
    for (const char* answer : {"<answer value=\"0\" note=\"\xff\"/>", "<answer value=\"0\" note=\"fran\xe7" "ais\"/>",
                               "<answer value=\"0\" note=\"&#1;\"/>", "<answer value=\"0&#xD800;\"/>",
                               "<answer value=\"0\" note=\"&#xFFFE;\"/>", "<answer value=\"0\">&#1114112;</answer>",
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><answer value=\"0\"/>",
                               "<answer value=\"0\"/>\x01"})
        EXPECT_EQ(RunAnswering(answer), Outcome("failed", "Invalid XML")) << answer;
}
