/*
 * Finds a message catalog by turning the environment into candidate names and taking the first
 * that exists on disk. Choose drives the search: MessagesLocale supplies the locale name, Entries
 * combines it with LANGUAGE, Variants spells out an entry's possible names, and HasCatalog looks
 * through the directories. Nothing is cached, so each call reads the environment afresh.
 */
#include "host/MessagesLanguage.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace host {

namespace {

bool WritesAsIs(const std::string& entry) { return entry == "C" || entry == "POSIX"; }

// As the C library compares code sets: letters in small case and digits, nothing else; only
// digits are an ISO code set.
std::string NormalizedCodeset(const std::string& codeset) {
    std::string normalized;
    bool letters = false;
    for (const char c : codeset) {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            normalized += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            letters = true;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            normalized += c;
        }
    }
    // "UTF-8" becomes "utf8"; "8859-1" has no letters and becomes "iso88591", the same as
    // "ISO-8859-1".
    return letters ? normalized : "iso" + normalized;
}

bool HasCatalog(const std::vector<std::filesystem::path>& directories, const std::string& variant,
                const std::string& domain) {
    // With an error code, a directory that can't be read counts as having no catalog instead of
    // throwing.
    std::error_code ignored;
    for (const std::filesystem::path& directory : directories)
        if (std::filesystem::is_regular_file(directory / variant / "LC_MESSAGES" / (domain + ".mo"), ignored))
            return true;
    return false;
}

}  // namespace

std::string MessagesLanguage::Choose(const std::vector<std::filesystem::path>& directories,
                                     const std::string& domain) {
    for (const std::string& entry : Entries(std::getenv("LANGUAGE"), MessagesLocale())) {
        // Ends the whole search, not just this entry: with "fr:C:de", de is never tried.
        if (WritesAsIs(entry)) break;
        // A variant is sought in all directories before the next one, so de_DE in the last
        // directory beats de in the first.
        for (const std::string& variant : Variants(entry))
            if (HasCatalog(directories, variant, domain)) return variant;
    }
    return "en";
}

std::string MessagesLanguage::MessagesLocale() {
    // newlocale reads the environment as setlocale does, and fails where setlocale would, without
    // touching the process's locale.
    const locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return "C";
    // Copied into a string before freelocale, since the name belongs to the locale object.
    const std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_MESSAGES), locale);
    freelocale(locale);
    return name;
}

std::vector<std::string> MessagesLanguage::Entries(const char* language, const std::string& messagesLocale) {
    // Tested before LANGUAGE, which therefore has no effect in the C locale. The empty list makes
    // Choose return "en".
    if (messagesLocale == "C") return {};
    if (language == nullptr || *language == '\0') return {messagesLocale};
    std::vector<std::string> entries;
    std::istringstream list(language);
    // Empty items are skipped: "de::fr" gives de and fr.
    for (std::string entry; std::getline(list, entry, ':');)
        if (!entry.empty()) entries.push_back(entry);
    return entries;
}

// language[_territory][.codeset][@modifier]: every combination of the parts after the language
// that the entry has, the code set either as written or normalized, in the C library's order.
std::vector<std::string> MessagesLanguage::Variants(const std::string& entry) {
    // The modifier comes off first, then the code set, then the territory. Modifier and territory
    // keep their "@" and "_", so that the parts can simply be joined again.
    const std::size_t at = entry.find('@');
    const std::string modifier = at == std::string::npos ? "" : entry.substr(at);
    const std::string rest = entry.substr(0, at);
    const std::size_t dot = rest.find('.');
    const std::string codeset = dot == std::string::npos ? "" : rest.substr(dot + 1);
    const std::string named = rest.substr(0, dot);
    const std::size_t underscore = named.find('_');
    const std::string language = named.substr(0, underscore);
    const std::string territory = underscore == std::string::npos ? "" : named.substr(underscore);
    std::vector<std::string> codesets;
    if (!codeset.empty()) {
        codesets.push_back("." + codeset);
        if (NormalizedCodeset(codeset) != codeset) codesets.push_back("." + NormalizedCodeset(codeset));
    }
    codesets.push_back("");
    std::vector<std::string> variants;
    // The innermost loop changes fastest, so the code set is dropped first, then the territory,
    // and the modifier last: sr_RS.UTF-8@latin is followed by sr_RS.utf8@latin, sr_RS@latin and
    // sr.UTF-8@latin.
    for (const std::string& withModifier : {modifier, std::string()})
        for (const std::string& withTerritory : {territory, std::string()})
            for (const std::string& withCodeset : codesets) {
                const std::string variant = language + withTerritory + withCodeset + withModifier;
                // A part the entry lacks makes both passes of its loop alike: plain "de" comes up
                // four times and is kept once.
                if (std::find(variants.begin(), variants.end(), variant) == variants.end()) variants.push_back(variant);
            }
    return variants;
}

}  // namespace host
