// Damaged, crafted and unusual message catalog files, loaded as a host sets up its language
// (InitializeTCTranslator): such a catalog is skipped and its texts stay English, the other
// catalogs still translate, and nothing crashes, throws or hangs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/DebugOutput.h"
#include "common/Translator.h"
#include "component/EntryPoints.h"
#include "support/CapturedStream.h"
#include "support/MoFileBuilder.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

// A catalog directory of its own for German: the test catalog as "pelmcat", and whatever the
// test puts there as "tavocat" (added before it, so its texts would win).
class CatalogDirectory {
public:
    // Any step here that fails throws, and the test fails before its body runs. The intact catalog
    // has to be in place first, because CraftedCatalogTranslates expects a text from it in every
    // case.
    CatalogDirectory() {
        fs::create_directories(Messages());
        fs::copy_file(fs::path(KESTRIN_TEST_LOCALEDIR) / "de" / "LC_MESSAGES" / "kestrin.mo", Messages() / "pelmcat.mo");
    }
    fs::path Messages() const { return root / "de" / "LC_MESSAGES"; }
    fs::path Crafted() const { return Messages() / "tavocat.mo"; }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // a load may follow at once. A second call replaces the earlier content.
    void Write(const std::string& bytes) const { std::ofstream(Crafted(), std::ios::binary) << bytes; }
    std::string Path() const { return root.string(); }

private:
    ScratchDirectory scratch{"damaged"};
    // Initialised from scratch, so it must stay declared after it.
    const fs::path root = scratch.Path();
};

// Header() is called only for a header that is not empty. The same three texts go in for either
// byte order, so a case can switch the order and keep its expectations.
MoFile GermanCatalog(bool bigEndian, const std::string& header = "") {
    MoFileBuilder builder;
    if (!header.empty()) builder.Header(header);
    return builder
        .Add("Test Started", "Test gestartet")
        .Add("Keyboard LED", "Tastatur-LED")
        .Add("Device Diagnosis for %s", "Gerätediagnose für %s")
        .Build(bigEndian);
}

// Zero-based index of the last entry. Sorted by original, the header is entry 0, "Device Diagnosis
// for %s" 1, "Keyboard LED" 2 and "Test Started" 3. The damage cases pick entries by these
// numbers, so adding a text to GermanCatalog shifts them.
constexpr std::uint32_t lastEntry = 3;  // the header and the three texts, sorted

class CatalogFileTest : public ::testing::Test {
protected:
    // The translator is shared by the whole process, so each test sets it anew when it ends.
    // Google Test calls this before it destroys the members, while the directory and the variable
    // still exist.
    void TearDown() override { TranslatorInitialize("", false); }

    // Sets up German as a host does; true when the crafted catalog translates. The test
    // catalog beside it must translate in any case.
    bool CraftedCatalogTranslates() {
        // Loads the catalogs, so the crafted file must be complete before this call.
        InitializeTCTranslator("de");
        EXPECT_EQ(Translate("Success"), "Erfolg") << "the intact catalog beside it is used";
        std::string started, led;
        // If Translate throws, the string stays empty and the result is false, but the throw has
        // already been recorded as a failure. The checks are EXPECT ones because ASSERT cannot be
        // used in a function that returns a value.
        EXPECT_NO_THROW(started = Translate("Test Started"));
        EXPECT_NO_THROW(led = Translate("Keyboard LED"));
        // Compares two yes-or-no answers, not the texts: one text in German and the other in
        // English gives true against false and fails.
        EXPECT_EQ(started == "Test gestartet", led == "Tastatur-LED") << "a catalog is used whole or not at all";
        return started == "Test gestartet";
    }

    CatalogDirectory directory;
    // Declared after directory, whose path it takes. Members are destroyed in reverse, so the
    // variable gets its old value back before the directory is removed.
    ScopedEnvironmentVariable localeDir{"KELVODIAGSLOCALEDIR", directory.Path().c_str()};
};

struct DamageCase {
    const char* name;
    // Changes the finished file in place, after the builder has laid it out, so no offset or
    // length is adjusted to fit the damage.
    std::function<void(MoFile&)> damage;
    bool translates;
    bool bigEndian = false;
};

// Google Test finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would show the raw bytes of the case.
void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

// A slot holds an entry's index plus one, and 0 marks an empty slot. So 1 names the header, and
// lastEntry + 2 = 5 names index 4, one past the last. Empty slots are left alone, so that a search
// can still end at one.
void PointEverySlotAt(MoFile& file, std::uint32_t entry) {
    for (std::uint32_t slot = 0; slot < file.Word(MoFile::hashSizeAt); ++slot)
        if (file.Word(file.SlotAt(slot)) != 0) file.SetWord(file.SlotAt(slot), entry);
}

// Narrowed to 32 bits because offsets and lengths in the file are 32-bit words.
std::uint32_t Size(const MoFile& file) { return static_cast<std::uint32_t>(file.bytes.size()); }

// Several numbers are chosen to overflow 32-bit arithmetic. 0x40000000 slots of 4 bytes make 2^32,
// which wraps to 0; 0x20000001 entries of 8 bytes wrap to 8; a translation length of 1 minus its
// offset makes offset plus length 1. A check that adds or multiplies in 32 bits would accept all
// three. Two slots matter because the usual probe step, 1 + hash % (size - 2), would divide by
// zero. The hash table is optional, so a size of 0 is still a good catalog.
const DamageCase damageCases[] = {
    {"Intact", [](MoFile&) {}, true},
    {"IntactBigEndian", [](MoFile&) {}, true, true},
    {"NoHashTable", [](MoFile& f) { f.SetWord(MoFile::hashSizeAt, 0); }, true},
    {"RevisionOne", [](MoFile& f) { f.SetWord(MoFile::revisionAt, 0x00010001); }, true},
    {"TwoHashSlots", [](MoFile& f) { f.SetWord(MoFile::hashSizeAt, 2); }, false},
    {"TwoHashSlotsBigEndian", [](MoFile& f) { f.SetWord(MoFile::hashSizeAt, 2); }, false, true},
    {"OneHashSlot", [](MoFile& f) { f.SetWord(MoFile::hashSizeAt, 1); }, false},
    {"HashTableBeyondTheEnd", [](MoFile& f) { f.SetWord(MoFile::hashAt, Size(f) - 4); }, false},
    {"HashTableSizeWrapsAround", [](MoFile& f) { f.SetWord(MoFile::hashSizeAt, 0x40000000); }, false},
    {"HashSlotNamesTheEntryAfterTheLast", [](MoFile& f) { PointEverySlotAt(f, lastEntry + 2); }, false},
    // A table that passes every check, but whose slots all name the header: it is not used.
    {"EveryHashSlotNamesTheHeader", [](MoFile& f) { PointEverySlotAt(f, 1); }, true},
    {"EveryHashSlotNamesTheHeaderBigEndian", [](MoFile& f) { PointEverySlotAt(f, 1); }, true, true},
    {"HashSlotNamesAFarEntry", [](MoFile& f) { PointEverySlotAt(f, 0x10000); }, false},
    {"OriginalOffsetPastTheEnd", [](MoFile& f) { f.SetWord(f.OriginalOffsetAt(1), Size(f) + 4096); }, false},
    {"OriginalOffsetFarPastTheEnd", [](MoFile& f) { f.SetWord(f.OriginalOffsetAt(2), 0x7FFFFFF0); }, false},
    {"OriginalLengthPastTheEnd", [](MoFile& f) { f.SetWord(f.OriginalLengthAt(1), Size(f)); }, false},
    {"OriginalWithoutItsEnd",
     [](MoFile& f) { f.bytes[f.Word(f.OriginalOffsetAt(lastEntry)) + f.Word(f.OriginalLengthAt(lastEntry))] = 'x'; },
     false},
    {"TranslationOffsetPastTheEnd", [](MoFile& f) { f.SetWord(f.TranslationOffsetAt(2), Size(f) + 1); }, false},
    {"TranslationLengthWrapsAround",
     [](MoFile& f) { f.SetWord(f.TranslationLengthAt(2), 0u - f.Word(f.TranslationOffsetAt(2)) + 1); }, false},
    {"TranslationWithoutItsEnd", [](MoFile& f) { f.bytes.back() = 'x'; }, false},
    {"OriginalsTableBeyondTheEnd", [](MoFile& f) { f.SetWord(MoFile::originalsAt, Size(f) - 8); }, false},
    {"TranslationsTableBeyondTheEnd", [](MoFile& f) { f.SetWord(MoFile::translationsAt, Size(f)); }, false},
    {"CountWrapsAround", [](MoFile& f) { f.SetWord(MoFile::countAt, 0x20000001); }, false},
    {"NoEntries", [](MoFile& f) { f.SetWord(MoFile::countAt, 0); }, false},
    {"WrongMagic", [](MoFile& f) { f.SetWord(MoFile::magicAt, 0x950412df); }, false},
    {"UnknownRevision", [](MoFile& f) { f.SetWord(MoFile::revisionAt, 0x00020000); }, false},
    {"TruncatedInTheStrings", [](MoFile& f) { f.bytes.resize(f.bytes.size() - 12); }, false},
    // The last translation's NUL cut off: a check one byte too lenient would read past the file.
    {"TruncatedByOneByte", [](MoFile& f) { f.bytes.pop_back(); }, false},
    {"TruncatedInTheHashTable", [](MoFile& f) { f.bytes.resize(f.Word(MoFile::hashAt) + 2); }, false},
    {"TruncatedInTheHeader", [](MoFile& f) { f.bytes.resize(20); }, false},
    {"Empty", [](MoFile& f) { f.bytes.clear(); }, false},
};

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class DamagedCatalogTest : public CatalogFileTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedCatalogTest, IsUsedOnlyWhenIntact) {
    MoFile file = GermanCatalog(GetParam().bigEndian);
    GetParam().damage(file);
    directory.Write(file.bytes);
    EXPECT_EQ(CraftedCatalogTranslates(), GetParam().translates);
}

// The names become part of the test names, so they must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogs, DamagedCatalogTest, ::testing::ValuesIn(damageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogFileTest, ASkippedCatalogIsNamedInADebugLine) {
    MoFile file = GermanCatalog(false);
    file.SetWord(MoFile::hashSizeAt, 2);
    directory.Write(file.bytes);
    // Debug output is a setting of the whole process, so its earlier state is put back for the
    // tests that follow.
    const bool wasEnabled = DebugOutputEnabled();
    EnableDebugOutput(true);
    // Must exist before the load, since the line is written while the catalogs are read.
    CapturedStream errors(STDERR_FILENO);
    InitializeTCTranslator("de");
    const std::string text = errors.Text();
    EnableDebugOutput(wasEnabled);
    EXPECT_NE(text.find(directory.Crafted().string() + " not used: its hash table has 2 slots"), std::string::npos) << text;
    // An original without a translation comes back unchanged.
    EXPECT_EQ(Translate("Test Started"), "Test Started");
}

// The file of the country passed over, the file of the language is used, as if the first
// were missing.
TEST_F(CatalogFileTest, ASkippedCatalogMakesWayForTheNextCandidate) {
    MoFile damaged = GermanCatalog(false);
    damaged.SetWord(MoFile::hashSizeAt, 2);
    // Messages() ends in de/LC_MESSAGES, so two steps up lead to the root, where de_AT lies beside
    // de.
    const fs::path country = directory.Messages().parent_path().parent_path() / "de_AT" / "LC_MESSAGES";
    fs::create_directories(country);
    std::ofstream(country / "tavocat.mo", std::ios::binary) << damaged.bytes;
    // The good catalog has the other byte order, so the damaged candidate leaves no assumption
    // about byte order behind for the next one.
    directory.Write(GermanCatalog(true).bytes);
    InitializeTCTranslator("de_AT");
    EXPECT_EQ(Translate("Test Started"), "Test gestartet");
}

struct HeaderCase {
    const char* name;
    std::string header;
    bool translates;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

// nplurals is fixed at 6, which fits the longest real expression below, whose results run from 0
// to 5.
std::string PluralForms(const std::string& expression) {
    return "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=6; plural=" + expression + ";\n";
}

// The nested and chained expressions are aimed at a recursive parser, which would use stack for
// each of the 20000 parentheses or 100000 negations. Latin1 can expect true because the two texts
// compared are plain ASCII and read the same in either charset.
const HeaderCase headerCases[] = {
    {"LongRealPluralForms",
     PluralForms("n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5"), true},
    {"DeeplyNestedPluralForms", PluralForms(std::string(20000, '(') + "n" + std::string(20000, ')')), false},
    {"LongChainOfNegations", PluralForms(std::string(100000, '!') + "n"), false},
    {"NoPluralForms", "Content-Type: text/plain; charset=UTF-8\n", true},
    {"Latin1", "Content-Type: text/plain; charset=ISO-8859-1\n", true},
    {"NoCharset", "Language: de\n", false},
    {"UnknownCharset", "Content-Type: text/plain; charset=NO-SUCH-CHARSET\n", false},
};

class CatalogHeaderTest : public CatalogFileTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(CatalogHeaderTest, IsUsedOnlyWhenItsHeaderIsSound) {
    directory.Write(GermanCatalog(false, GetParam().header).bytes);
    EXPECT_EQ(CraftedCatalogTranslates(), GetParam().translates);
}

INSTANTIATE_TEST_SUITE_P(Headers, CatalogHeaderTest, ::testing::ValuesIn(headerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Catalogs msgfmt wrote, in both byte orders, with and without a hash table.
TEST_F(CatalogFileTest, CatalogsOfTheCatalogCompilerAreUsed) {
    const fs::path po = directory.Messages() / "crafted.po";
    // The doubled backslash puts a backslash and an n into the file, which msgfmt itself turns
    // into a line end. The temporary stream is closed before msgfmt reads the file.
    std::ofstream(po) << "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                         "msgid \"Test Started\"\nmsgstr \"Test gestartet\"\n\n"
                         "msgid \"Keyboard LED\"\nmsgstr \"Tastatur-LED\"\n";
    for (const char* options : {"--endianness=little", "--endianness=big", "--no-hash", "--no-hash --endianness=big"}) {
        // The shell splits the options, so one string can carry two of them. The paths are not
        // quoted, which works as long as the scratch path has no spaces.
        const std::string command = "msgfmt " + std::string(options) + " -o " + directory.Crafted().string() + " " + po.string();
        // Without msgfmt the shell returns a non-zero status and the test fails; it does not skip.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_TRUE(CraftedCatalogTranslates()) << options;
    }
}

struct FileKindCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool translates;
};

void PrintTo(const FileKindCase& c, std::ostream* out) { *out << c.name; }

// Opening a FIFO for reading waits for a writer, and /dev/zero has no end, so a loader that simply
// opened and read the name would hang on either.
const FileKindCase fileKindCases[] = {
    {"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, false},
    {"Directory", [](const fs::path& p) { fs::create_directory(p); }, false},
    {"LinkToADevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, false},
    {"LinkToNothing", [](const fs::path& p) { fs::create_symlink(p.string() + ".missing", p); }, false},
    {"HugeFile", [](const fs::path& p) {
         std::ofstream(p, std::ios::binary) << GermanCatalog(false).bytes;
         // Grows the file to 1 GiB behind a valid catalog, so its size is the only thing wrong
         // with it.
         fs::resize_file(p, std::uintmax_t{1} << 30);  // sparse: costs no disk
     }, false},
    {"LinkToAnIntactCatalog", [](const fs::path& p) {
         std::ofstream(p.string() + ".real", std::ios::binary) << GermanCatalog(false).bytes;
         // The counterpart of the other links: what counts is the file a link leads to, not that
         // the name is a link.
         fs::create_symlink(p.string() + ".real", p);
     }, true},
};

class CatalogFileKindTest : public CatalogFileTest, public ::testing::WithParamInterface<FileKindCase> {};

TEST_P(CatalogFileKindTest, OnlyARegularFileOfSensibleSizeIsRead) {
    // A failed ASSERT inside make returns from make alone, so the load below still runs.
    GetParam().make(directory.Crafted());
    EXPECT_EQ(CraftedCatalogTranslates(), GetParam().translates);
}

INSTANTIATE_TEST_SUITE_P(Files, CatalogFileKindTest, ::testing::ValuesIn(fileKindCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
