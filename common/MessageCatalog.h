#pragma once
// One text domain's translations for one language: the first DIR/LANG/LC_MESSAGES/DOMAIN.mo
// found in the given directories (for "de_DE" also DIR/de/...). A file that is missing, is
// not a regular file or is not a sound catalog is passed over as if it were not there
// (ReadMessageCatalogFile); a catalog with no usable file simply knows no texts.

#include <locale>
#include <string>
#include <vector>

class MessageCatalog {
public:
    // localeName names language and encoding, for example "de_DE.UTF-8".
    MessageCatalog(const std::string& localeName, const std::string& domain,
                   const std::vector<std::string>& directories);

    // The translation of text, or null when this catalog lacks it.
    const char* Find(const std::string& text) const;

    const std::string& Domain() const { return domain; }

private:
    std::string domain;
    std::locale messages;
    int domainId;
};
