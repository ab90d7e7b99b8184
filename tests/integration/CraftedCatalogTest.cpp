// Crafted message catalogs in the host's catalog directory, through the built library as a
// host loads it: a damaged catalog leaves the component English and working, and a
// translation used as a format is used only when it takes the arguments of its original.

#include <filesystem>
#include <fstream>

#include "integration/KestrinLibrary.h"
#include "support/MoFileBuilder.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

// DIR/de/LC_MESSAGES/kestrin.mo of the test's making, pointed at by KELVODIAGSLOCALEDIR.
class CraftedCatalogDirectory {
public:
    // The temporary stream is closed at the end of its own statement, so the catalog is complete
    // on disk before the variable points the component at its directory.
    explicit CraftedCatalogDirectory(const std::string& bytes) {
        fs::create_directories(root / "de" / "LC_MESSAGES");
        std::ofstream(root / "de" / "LC_MESSAGES" / "kestrin.mo", std::ios::binary) << bytes;
        localeDir.Set(root.c_str());
    }

private:
    // Declaration order matters: root is initialised from scratch, and localeDir, declared last,
    // is destroyed first, while the directory still exists.
    ScratchDirectory scratch{"crafted"};
    const fs::path root = scratch.Path();
    ScopedEnvironmentVariable localeDir{"KELVODIAGSLOCALEDIR", nullptr};
};

// A parsed reply together with the document that owns its nodes. root is only a handle into
// document, so document must be declared first and outlive each use of root or of a string read
// from it.
struct Reply {
    explicit Reply(const std::string& xml) : root(ParseXml(document, xml)) {}
    pugi::xml_document document;
    pugi::xml_node root;
};

class CraftedCatalogTest : public ::testing::Test {
protected:
    // German set up as a host does it, then the component created.
    void StartInGerman() {
        // The language is chosen before the component is initialised, and each test has its
        // CraftedCatalogDirectory in place before either call.
        library.InitializeTCTranslator("de");
        library.Initialize("<init component=\"libkestrin.so\"/>");
        library.Register(&HostEvents::Callback);
    }
    // This runs after the test body's locals are gone, so the crafted directory no longer exists
    // when the language goes back to English.
    void TearDown() override {
        library.Uninitialize(nullptr);
        library.InitializeTCTranslator("en");
    }
    // The caption of keyboard0 and the caption of its diagnosis.
    std::pair<std::string, std::string> DiagnosisCaptions() {
        const Reply id(library.Execute("<id component=\"libkestrin.so\"/>"));
        // A missing device or attribute gives an empty string here, because pugixml's null nodes
        // can be queried; the caller has to check for it.
        const std::string device =
            id.root.find_child_by_attribute("device", "name", "keyboard0").attribute("caption").value();
        const Reply diagnosis(library.Execute("<runDiagnosis component=\"libkestrin.so\" device=\"keyboard0\"/>"));
        // The diagnosisResult element may be the reply's root or a child of it; both are accepted.
        const pugi::xml_node result = diagnosis.root.name() == std::string("diagnosisResult")
                                          ? diagnosis.root
                                          : diagnosis.root.child("diagnosisResult");
        return {device, result.attribute("caption").value()};
    }

    KestrinLibrary library;
};

TEST_F(CraftedCatalogTest, ACatalogWithATwoSlotHashTableLeavesTheComponentEnglishAndWorking) {
    MoFile file = MoFileBuilder().Add("Keyboard", "Tastatur").Add("Success", "Erfolg").Build();
    // Only the header's hash table size is changed; the strings stay intact. In the MO format the
    // probe step is 1 + hash % (size - 2), so a size of 2 makes the divisor zero.
    file.SetWord(MoFile::hashSizeAt, 2);
    const CraftedCatalogDirectory directory(file.bytes);
    StartInGerman();
    const Reply catalog(library.Execute("<catalog component=\"libkestrin.so\"/>"));
    EXPECT_STREQ(catalog.root.name(), "catResult");
    EXPECT_STREQ(catalog.root.child("device").attribute("caption").value(), "Keyboard");
    EXPECT_STREQ(Reply(library.Register(&HostEvents::Callback)).root.attribute("status").value(), "Success");
}

// The control for the test above: with the same two entries translated here, English captions
// there come from the damage, not from a catalog that was never found.
TEST_F(CraftedCatalogTest, TheSameCatalogIntactTranslates) {
    const CraftedCatalogDirectory directory(
        MoFileBuilder().Add("Keyboard", "Tastatur").Add("Success", "Erfolg").Build(true).bytes);
    StartInGerman();
    const Reply catalog(library.Execute("<catalog component=\"libkestrin.so\"/>"));
    EXPECT_STREQ(catalog.root.child("device").attribute("caption").value(), "Tastatur");
    EXPECT_STREQ(Reply(library.Register(&HostEvents::Callback)).root.attribute("status").value(), "Erfolg");
}

struct CaptionCase {
    const char* name;
    const char* translation;
    const char* prefix;  // of the caption, before the device's caption
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const CaptionCase& c, std::ostream* out) { *out << c.name; }

class DiagnosisCaptionTest : public CraftedCatalogTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(DiagnosisCaptionTest, TranslationIsUsedOnlyWithTheConversionsOfItsOriginal) {
    const CraftedCatalogDirectory directory(
        MoFileBuilder().Add("Device Diagnosis for %s", GetParam().translation).Build().bytes);
    StartInGerman();
    const auto [device, caption] = DiagnosisCaptions();
    // With an empty device caption the comparison below would accept a caption that names no
    // device.
    ASSERT_FALSE(device.empty());
    EXPECT_EQ(caption, GetParam().prefix + device);
}

// A refused translation falls back to the English format: "%s%s" wants two strings where the
// original passes one, so the caption stays "Device Diagnosis for " plus the device. "%-1s" is
// accepted and adds no padding, since a minimum width of 1 is met by any non-empty caption. The
// case names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Translations, DiagnosisCaptionTest,
    ::testing::Values(CaptionCase{"WellFormed", "Gerätediagnose für %s", "Gerätediagnose für "},
                      CaptionCase{"WithWidthAndFlag", "Diagnose: %-1s", "Diagnose: "},
                      CaptionCase{"TwoStrings", "%s%s", "Device Diagnosis for "},
                      CaptionCase{"WritesThroughAnArgument", "%n", "Device Diagnosis for "},
                      CaptionCase{"StringAndWrite", "Diagnose %s%n", "Device Diagnosis for "},
                      CaptionCase{"Integer", "Diagnose %d", "Device Diagnosis for "},
                      CaptionCase{"NumberedArgument", "Diagnose %1$s", "Device Diagnosis for "},
                      CaptionCase{"NoArgument", "Gerätediagnose", "Device Diagnosis for "},
                      // 13 bytes of catalog that would make a caption of 100 MB.
                      CaptionCase{"AmplifyingWidth", "%100000000s", "Device Diagnosis for "},
                      CaptionCase{"AmplifyingWidthAfterText", "Diagnose %-1000000000s", "Device Diagnosis for "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
