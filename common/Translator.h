#pragma once
// Message catalogs: gettext .mo files, looked up as DIR/LANG/LC_MESSAGES/DOMAIN.mo in
// $KELVODIAGSLOCALEDIR, else in locale/ beside libquilcommon.so, else in the install
// prefix's share/locale. The host process's global locale is never touched.

#include <string>

// The text in the current language: the first catalog (in the order added) that has it
// wins; a text no catalog knows comes back as given.
std::string Translate(const std::string& text);

// The translation of a printf format, when it takes exactly the arguments the format takes
// (SameFormatArguments); otherwise, with a debug line, the format as given. Every translated
// text used as a format goes through here: a catalog must not decide what is read or written.
std::string TranslateFormat(const std::string& format);

// Selects the language ("de", "de_DE"; "", "C" and "en" mean English, texts as written).
// Unless keepCatalogs is set, the catalogs added so far are dropped.
void TranslatorInitialize(const std::string& language, bool keepCatalogs);

// Adds the catalog of a text domain ("kestrin" for kestrin.mo); adding one twice is harmless.
void TranslatorAddCatalog(const std::string& domain);

// Changes whenever the catalogs change (a language selected, a catalog added), so that what is
// made of translated texts can be kept while it is the same.
unsigned long TranslatorVersion();

// Marks a text that is translated later, where it is used (a caption in a table, say), so that
// the message catalog template picks it up; the text comes back unchanged.
constexpr const char* TranslatableText(const char* text) { return text; }
