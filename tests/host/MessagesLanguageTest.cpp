// How the host picks its language from the environment: the entries gettext tries, each entry's
// variants, and the first variant with a catalog.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/MessagesLanguage.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScratchDirectory.h"

namespace {

using host::MessagesLanguage;
using Words = std::vector<std::string>;

TEST(MessagesLanguageTest, EntriesAreLanguagesListUnlessTheLocaleIsC) {
    struct Case {
        const char* language;  // LANGUAGE, null: unset
        const char* locale;
        Words entries;
    };
    // An empty LANGUAGE counts as unset and leaves the locale as the only entry. Empty list
    // elements are dropped, so :de::fr: gives de and fr. C.UTF-8 is not the plain C locale, so the
    // list applies there. An entry C stays in the list.
    const Case cases[] = {
        {nullptr, "C", {}},
        {"de", "C", {}},  // the C locale ignores LANGUAGE
        {"de", "C.UTF-8", {"de"}},
        {"de", "POSIX.UTF-8", {"de"}},
        {nullptr, "de_DE.UTF-8", {"de_DE.UTF-8"}},
        {"", "de_DE.UTF-8", {"de_DE.UTF-8"}},
        {"fr:de", "en_US.UTF-8", {"fr", "de"}},
        {"fr_FR:de_DE", "C.UTF-8", {"fr_FR", "de_DE"}},
        {":de::fr:", "C.UTF-8", {"de", "fr"}},
        {"C:de", "C.UTF-8", {"C", "de"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessagesLanguage::Entries(c.language, c.locale), c.entries)
            << "LANGUAGE=" << (c.language ? c.language : "(unset)") << ", locale " << c.locale;
    }
}

TEST(MessagesLanguageTest, AnEntryIsTriedFromItsWholeNameDownToItsLanguage) {
    // The codeset varies fastest, then the territory, and the modifier is dropped last. A codeset
    // is tried as written, then in lower case with letters and digits only, then left out; one of
    // digits alone gets iso in front, so 8859 becomes iso8859. A form equal to the one before is
    // not repeated, as with de.utf8.
    const struct {
        const char* entry;
        Words variants;
    } cases[] = {
        {"de", {"de"}},
        {"de_DE", {"de_DE", "de"}},
        {"de_DE.UTF-8", {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "de.UTF-8", "de.utf8", "de"}},
        {"de.utf8", {"de.utf8", "de"}},
        {"de_AT.ISO-8859-1", {"de_AT.ISO-8859-1", "de_AT.iso88591", "de_AT", "de.ISO-8859-1", "de.iso88591", "de"}},
        {"de_DE.8859", {"de_DE.8859", "de_DE.iso8859", "de_DE", "de.8859", "de.iso8859", "de"}},
        {"sr_RS@latin",
         {"sr_RS@latin", "sr@latin", "sr_RS", "sr"}},
        {"sr_RS.UTF-8@latin",
         {"sr_RS.UTF-8@latin", "sr_RS.utf8@latin", "sr_RS@latin", "sr.UTF-8@latin", "sr.utf8@latin", "sr@latin",
          "sr_RS.UTF-8", "sr_RS.utf8", "sr_RS", "sr.UTF-8", "sr.utf8", "sr"}},
    };
    for (const auto& c : cases) EXPECT_EQ(MessagesLanguage::Variants(c.entry), c.variants) << c.entry;
}

// C.UTF-8 is a locale of every C library here, so LANGUAGE decides; the catalogs are a scratch
// directory's.
TEST(MessagesLanguageTest, TheFirstVariantWithACatalogWins) {
    const ScratchDirectory scratch("messages-language");
    const std::filesystem::path& directory = scratch.Path();
    for (const char* language : {"de", "pt_BR"}) {
        std::filesystem::create_directories(directory / language / "LC_MESSAGES");
        // The content is no real catalog, so the choice rests on the file being there.
        std::ofstream(directory / language / "LC_MESSAGES" / "kestrin-host.mo") << "catalog";
    }
    // A directory with the catalog's name must not count, so fr:de_CH passes over fr and ends at
    // de.
    std::filesystem::create_directories(directory / "fr" / "LC_MESSAGES" / "kestrin-host.mo");  // no file
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared for LANG to decide the
    // locale.
    const ScopedEnvironmentVariable all("LC_ALL", nullptr);
    const ScopedEnvironmentVariable messages("LC_MESSAGES", nullptr);
    const ScopedEnvironmentVariable lang("LANG", "C.UTF-8");
    // An entry is only shortened, never widened: pt does not find pt_BR, and pt:de gives de. The
    // entry C ends the search with en although de follows it. With no catalog found, as for ja:it,
    // the result is en too.
    const struct {
        const char* language;
        const char* chosen;
    } cases[] = {
        {nullptr, "en"},          {"de", "de"},         {"de_DE.UTF-8", "de"}, {"fr:de_CH", "de"},
        {"pt_BR.UTF-8:de", "pt_BR"}, {"pt:de", "de"},   {"C:de", "en"},        {"ja:it", "en"},
    };
    for (const auto& c : cases) {
        const ScopedEnvironmentVariable language("LANGUAGE", c.language);
        // The first directory does not exist, so each catalog found also shows that the search
        // goes on to the next one.
        EXPECT_EQ(MessagesLanguage::Choose({directory / "missing", directory}, "kestrin-host"), c.chosen)
            << "LANGUAGE=" << (c.language ? c.language : "(unset)");
    }
}

}  // namespace
