/*
 * Runs the translator against German message catalogs and checks which text comes back for a given
 * language, list of domains and catalog directory. The translator's language and catalogs are
 * global, so the fixture resets them after each test. It also points the directory variable at the
 * test catalogs, and some tests redirect it to a missing, temporary or unset directory. Most tests
 * select a language first, then add domains in order of precedence, then translate.
 */
#include "common/Translator.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"

namespace fs = std::filesystem;

namespace {

const fs::path testCatalogs = KESTRIN_TEST_LOCALEDIR;

// Follows the gettext layout of language, LC_MESSAGES and domain.mo.
fs::path TestCatalog(const std::string& domain) { return testCatalogs / "de" / "LC_MESSAGES" / (domain + ".mo"); }

// A catalog directory of its own, removed afterwards.
class TemporaryCatalogDirectory {
public:
    TemporaryCatalogDirectory() {
        fs::create_directories(Messages());
    }
    fs::path Messages() const { return root / "de" / "LC_MESSAGES"; }
    std::string Path() const { return root.string(); }

private:
    ScratchDirectory scratch{"locale"};
    // Must stay below scratch: members are initialised in the order of declaration, and this one
    // reads the scratch path.
    const fs::path root = scratch.Path();
};

// The German test catalog, installed under a domain of its own in locale/ beside
// libquilcommon.so; what it adds there is removed again (directories only when empty).
class CatalogBesideLibrary {
public:
    explicit CatalogBesideLibrary(std::string domain) : domain(std::move(domain)) {
        Dl_info library{};
        // dladdr looks up the loaded file that contains the address of Translate, which gives the
        // library's own location whatever the working directory is. A result of 0 means that no
        // file was found.
        if (dladdr(reinterpret_cast<void*>(&Translate), &library) == 0) throw std::runtime_error("no library");
        messages = fs::path(library.dli_fname).parent_path() / "locale" / "de" / "LC_MESSAGES";
        fs::create_directories(messages);
        fs::copy_file(TestCatalog("kestrin"), File(), fs::copy_options::overwrite_existing);
    }
    ~CatalogBesideLibrary() {
        std::error_code ignored;
        // The overloads taking an error code report failure without throwing, which a destructor
        // must not do.
        fs::remove(File(), ignored);
        // Goes from the innermost directory outwards, LC_MESSAGES, de, then locale, because a
        // directory can be removed only once it is empty.
        for (const fs::path& directory : {messages, messages.parent_path(), messages.parent_path().parent_path()})
            fs::remove(directory, ignored);
    }
    const std::string& Domain() const { return domain; }

private:
    fs::path File() const { return messages / (domain + ".mo"); }
    std::string domain;
    fs::path messages;
};

class TranslatorTest : public ::testing::Test {
protected:
    // An empty language with no catalogs kept returns the global translator to plain English for
    // the next test.
    void TearDown() override { TranslatorInitialize("", false); }

    // Adds the domains in the order given, which matters when two catalogs translate the same
    // text.
    void German(std::initializer_list<const char*> domains) {
        TranslatorInitialize("de", false);
        for (const char* domain : domains) TranslatorAddCatalog(domain);
    }

    ScopedEnvironmentVariable localeDir{"KELVODIAGSLOCALEDIR", testCatalogs.c_str()};
};

struct TextCase {
    const char* english;
    const char* german;
};

class GermanTextTest : public TranslatorTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(GermanTextTest, TranslatesFromTheCatalog) {
    German({"kestrin"});
    EXPECT_EQ(Translate(GetParam().english), GetParam().german);
}

// The last three texts have no entry and come back unchanged. "keyboard" beside "Keyboard" shows
// that the lookup is case-sensitive, and the last one that text outside ASCII passes through
// intact.
INSTANTIATE_TEST_SUITE_P(KestrinCatalog, GermanTextTest,
                         ::testing::Values(TextCase{"Success", "Erfolg"}, TextCase{"Error", "Fehler"},
                                           TextCase{"Keyboard", "Tastatur"},
                                           TextCase{"Invalid Command", "Ungültiger Befehl"},
                                           TextCase{"Building Catalog", "Katalog wird erstellt"},
                                           TextCase{"Device Discovery Started", "Geräteerkennung gestartet"},
                                           TextCase{"Uninitialized Test Component",
                                                    "Testkomponente nicht initialisiert"},
                                           TextCase{"Not in any catalog", "Not in any catalog"},
                                           TextCase{"keyboard", "keyboard"},
                                           TextCase{"Grüße ✓ 日本", "Grüße ✓ 日本"}));

struct LanguageCase {
    const char* language;
    const char* keyboard;
};

class LanguageNameTest : public TranslatorTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageNameTest, SelectsGermanOrStaysEnglish) {
    TranslatorInitialize(GetParam().language, false);
    TranslatorAddCatalog("kestrin");
    EXPECT_EQ(Translate("Keyboard"), GetParam().keyboard) << "language \"" << GetParam().language << '"';
}

// Territory, character set and modifier are ignored when looking for German, so de_DE@euro finds
// the de catalog. Taken as a path, de/../de would also lead to that directory, yet it has to stay
// English: a name with a slash or a space is not accepted as a language.
INSTANTIATE_TEST_SUITE_P(
    Spellings, LanguageNameTest,
    ::testing::Values(LanguageCase{"de", "Tastatur"}, LanguageCase{"de_DE", "Tastatur"},
                      LanguageCase{"de_AT", "Tastatur"}, LanguageCase{"de_DE.UTF-8", "Tastatur"},
                      LanguageCase{"de_DE@euro", "Tastatur"}, LanguageCase{"", "Keyboard"},
                      LanguageCase{"C", "Keyboard"}, LanguageCase{"C.UTF-8", "Keyboard"},
                      LanguageCase{"POSIX", "Keyboard"}, LanguageCase{"en", "Keyboard"},
                      LanguageCase{"en_US", "Keyboard"}, LanguageCase{"fr", "Keyboard"},
                      LanguageCase{"xx_YY", "Keyboard"}, LanguageCase{"../de", "Keyboard"},
                      LanguageCase{"de/../de", "Keyboard"}, LanguageCase{"de DE", "Keyboard"}));

TEST_F(TranslatorTest, SwitchesBetweenGermanAndEnglishKeepingCatalogs) {
    German({"kestrin"});
    ASSERT_EQ(Translate("Success"), "Erfolg");
    // The second argument true keeps the list of added domains, so going back to German below
    // needs no new TranslatorAddCatalog().
    TranslatorInitialize("en", true);
    EXPECT_EQ(Translate("Success"), "Success");
    TranslatorInitialize("de_DE", true);
    EXPECT_EQ(Translate("Success"), "Erfolg");
}

TEST_F(TranslatorTest, CatalogsAddedWhileEnglishApplyOnceGermanIsSelected) {
    TranslatorInitialize("", false);
    // The domain is remembered although no German text is in use yet, and takes effect at the next
    // switch that keeps catalogs.
    TranslatorAddCatalog("kestrin");
    EXPECT_EQ(Translate("Keyboard"), "Keyboard");
    TranslatorInitialize("de", true);
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
}

TEST_F(TranslatorTest, ReinitialisingWithoutKeepingDropsTheCatalogs) {
    German({"kestrin"});
    ASSERT_EQ(Translate("Keyboard"), "Tastatur");
    TranslatorInitialize("de", false);
    // German is selected, but false has emptied the list of domains, so there is nothing to
    // translate from until kestrin is added again.
    EXPECT_EQ(Translate("Keyboard"), "Keyboard");
    TranslatorAddCatalog("kestrin");
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
}

TEST_F(TranslatorTest, FirstAddedDomainWins) {
    German({"kestrin", "tavocat"});
    EXPECT_EQ(Translate("Error"), "Fehler");
    EXPECT_EQ(Translate("Test Started"), "Test gestartet");
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");

    German({"tavocat", "kestrin"});
    EXPECT_EQ(Translate("Error"), "Störung");
    // tavocat has no entry for this text, so the lookup moves on to the second domain. "Error" is
    // in both, and there the first one decides.
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
}

TEST_F(TranslatorTest, AddingADomainTwiceKeepsItsFirstPlace) {
    German({"kestrin", "tavocat", "kestrin"});
    // Had the repeated kestrin moved behind tavocat, this would be "Störung".
    EXPECT_EQ(Translate("Error"), "Fehler");
    EXPECT_EQ(Translate("Test Started"), "Test gestartet");
}

TEST_F(TranslatorTest, MissingCatalogIsHarmless) {
    // Neither an unknown domain nor an empty name may stop kestrin, added between them, from being
    // loaded.
    German({"nosuchdomain", "kestrin", ""});
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
    EXPECT_EQ(Translate("Unknown text"), "Unknown text");
}

TEST_F(TranslatorTest, MissingCatalogDirectoryLeavesTextsEnglish) {
    localeDir.Set("/nonexistent/kestrin/locale");
    German({"kestrin"});
    EXPECT_EQ(Translate("Keyboard"), "Keyboard");
}

TEST_F(TranslatorTest, UnreadableCatalogIsSkipped) {
    TemporaryCatalogDirectory directory;
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // any catalog is loaded.
    std::ofstream(directory.Messages() / "broken.mo") << "this is not a message catalog";
    fs::copy_file(TestCatalog("kestrin"), directory.Messages() / "kestrin.mo");
    localeDir.Set(directory.Path().c_str());
    // The broken file comes first, so loading has to go on past it to reach the good one.
    German({"broken", "kestrin"});
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
}

TEST_F(TranslatorTest, CatalogDirectoryIsReadWhenCatalogsAreLoaded) {
    localeDir.Set("/nonexistent/kestrin/locale");
    German({"kestrin"});
    ASSERT_EQ(Translate("Keyboard"), "Keyboard");

    localeDir.Set(testCatalogs.c_str());
    // Only the newly added domain is read from the corrected directory. kestrin was looked for
    // while the path was wrong and stays without texts until the reinitialisation below loads all
    // kept domains again.
    TranslatorAddCatalog("tavocat");
    EXPECT_EQ(Translate("Test Started"), "Test gestartet");
    EXPECT_EQ(Translate("Keyboard"), "Keyboard");

    TranslatorInitialize("de", true);
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
}

TEST_F(TranslatorTest, FindsCatalogsBesideTheLibraryWhenNoDirectoryIsSet) {
    // The process id keeps the installed file apart from that of another run using the same
    // library directory.
    const CatalogBesideLibrary catalog("kestrin-beside-" + std::to_string(getpid()));
    localeDir.Set(nullptr);
    German({catalog.Domain().c_str()});
    EXPECT_EQ(Translate("Keyboard"), "Tastatur");
}

TEST_F(TranslatorTest, EmptyTextStaysEmpty) {
    German({"kestrin"});
    EXPECT_EQ(Translate(""), "");
}

TEST_F(TranslatorTest, LeavesTheGlobalLocaleAlone) {
    const std::string cppLocale = std::locale().name();
    // Copied into a string at once, because a later setlocale call may overwrite the text behind
    // the returned pointer.
    const std::string cLocale = std::setlocale(LC_ALL, nullptr);
    German({"kestrin", "tavocat"});
    ASSERT_EQ(Translate("Success"), "Erfolg");
    EXPECT_EQ(std::locale().name(), cppLocale);
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), cLocale);
}

TEST_F(TranslatorTest, TranslatesOnSeveralThreadsWhileLanguageChanges) {
    German({"kestrin"});
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = Translate("Keyboard");
                // A reader may catch either language at the moment of a switch, but an empty,
                // mixed or damaged text counts as an error.
                if (text != "Tastatur" && text != "Keyboard") ++unexpected;
            }
        });
    for (int round = 0; round < 20; ++round) {
        // Even rounds select English and odd ones German, so the language changes in every round
        // while the readers translate.
        TranslatorInitialize(round % 2 ? "de" : "en", true);
        TranslatorAddCatalog("tavocat");
    }
    // The readers loop until they see this, so it has to come before the joins.
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
