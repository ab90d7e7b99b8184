#pragma once
// The language of the texts, the host's and the component's, chosen from the environment as
// gettext chooses it, so that kestrin-host speaks the language every gettext program on the
// machine speaks:
//   - the messages locale is what setlocale(LC_ALL, "") makes of LC_ALL, LC_MESSAGES and LANG:
//     the first of them that is set, unless the C library lacks one of the locales they name,
//     which leaves "C";
//   - unless that locale is "C", LANGUAGE, when set, is a colon-separated list of entries to try
//     in its place, in order; else the locale itself is the one entry;
//   - an entry is tried by its variants (de_DE.UTF-8, de_DE.utf8, de_DE, de.UTF-8, de.utf8,
//     de), the first one with a catalog wins; an entry "C" or "POSIX", or the end of the list,
//     means the texts as written.
// The process's own locale is never changed.
#include <filesystem>
#include <string>
#include <vector>

namespace host {

class MessagesLanguage {
public:
    // The chosen catalog's name (a variant, such as "de"), or "en" for the texts as written. A
    // catalog is DIR/VARIANT/LC_MESSAGES/DOMAIN.mo in one of the directories.
    static std::string Choose(const std::vector<std::filesystem::path>& directories, const std::string& domain);

    // The parts of the choice. What setlocale(LC_ALL, "") would make the messages locale in this
    // process's environment.
    static std::string MessagesLocale();
    // The entries to try, in order, for LANGUAGE's value (null when unset) and the messages locale.
    static std::vector<std::string> Entries(const char* language, const std::string& messagesLocale);
    // An entry's names to look for a catalog under, most specific first.
    static std::vector<std::string> Variants(const std::string& entry);
};

}  // namespace host
