#include "common/Translator.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "common/DebugOutput.h"
#include "common/FormatArguments.h"
#include "common/MessageCatalog.h"

namespace {

using CatalogList = std::vector<MessageCatalog>;

struct TranslatorState {
    // Serialises setting up; Translate never waits for it.
    std::mutex setupMutex;
    std::string localeName;            // empty for English; guarded by setupMutex
    std::vector<std::string> domains;  // in the order added; guarded by setupMutex

    // The catalogs Translate reads: replaced as a whole, never changed once published.
    std::mutex snapshotMutex;
    std::shared_ptr<const CatalogList> catalogs = std::make_shared<const CatalogList>();
    // Counts the catalogs published, for TranslatorVersion.
    std::atomic<unsigned long> published{0};
};

// Never destroyed: texts may still be translated while other libraries shut down.
TranslatorState& State() {
    static TranslatorState* state = new TranslatorState;
    return *state;
}

std::shared_ptr<const CatalogList> CurrentCatalogs() {
    TranslatorState& state = State();
    std::lock_guard<std::mutex> lock(state.snapshotMutex);
    return state.catalogs;
}

void Publish(std::shared_ptr<const CatalogList> catalogs) {
    TranslatorState& state = State();
    std::lock_guard<std::mutex> lock(state.snapshotMutex);
    state.catalogs = std::move(catalogs);
    state.published.fetch_add(1);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsAsciiAlnum(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9'); }

bool IsEnglish(std::string_view language) {
    return language == "C" || language == "POSIX" ||
           (language.size() == 2 && (language[0] | 0x20) == 'e' && (language[1] | 0x20) == 'n');
}

// "de", "de_DE", "de_DE.ISO-8859-1@euro" give "de" or "de_DE" with UTF-8, the encoding every
// text of the component is in. Empty for English and for anything that is not a language name
// (no catalog could match it, so its texts stay English too).
std::string LocaleName(const std::string& language) {
    std::size_t end = 0;
    while (end < language.size() && IsAsciiLetter(language[end])) ++end;
    const std::string_view code(language.data(), end);
    if (end < language.size() && language[end] == '_') {
        do ++end;
        while (end < language.size() && IsAsciiAlnum(language[end]));
    }
    const bool wellFormed = end == language.size() || language[end] == '.' || language[end] == '@';
    if (code.empty() || IsEnglish(code)) return {};
    if (!wellFormed) {
        dbgprintf("Language \"%s\" not recognised; texts stay English\n", language.c_str());
        return {};
    }
    return language.substr(0, end) + ".UTF-8";
}

// Where this library was loaded from; empty when that cannot be told.
std::filesystem::path LibraryDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Translate), &info) == 0 || info.dli_fname == nullptr) return {};
    const std::filesystem::path library(info.dli_fname);
    return library.has_parent_path() ? library.parent_path() : ".";
}

// Read afresh whenever catalogs are loaded, so that a host can point elsewhere before setting up.
std::vector<std::string> CatalogDirectories() {
    const char* configured = std::getenv("KELVODIAGSLOCALEDIR");
    if (configured != nullptr && *configured != '\0') return {configured};
    std::vector<std::string> directories;
    // Beside the library in a build tree; where the installation put them, found from the
    // library so that a package installed under another prefix than it was built for finds
    // them too; then the prefix the build was made for.
    if (const std::filesystem::path library = LibraryDirectory(); !library.empty()) {
        directories.push_back((library / "locale").string());
        directories.push_back((library / QUILCOMMON_LOCALEDIR_FROM_LIBDIR).lexically_normal().string());
    }
    directories.push_back(QUILCOMMON_INSTALL_LOCALEDIR);
    return directories;
}

// A catalog that cannot be read leaves its texts English, as a missing one does.
void AppendCatalog(CatalogList& catalogs, const std::string& localeName, const std::string& domain,
                   const std::vector<std::string>& directories) {
    try {
        catalogs.emplace_back(localeName, domain, directories);
    } catch (const std::exception& e) {
        dbgprintf("Message catalog %s for %s not loaded: %s\n", domain.c_str(), localeName.c_str(), e.what());
    }
}

std::shared_ptr<const CatalogList> LoadCatalogs(const std::string& localeName,
                                                const std::vector<std::string>& domains) {
    auto catalogs = std::make_shared<CatalogList>();
    if (localeName.empty()) return catalogs;
    const std::vector<std::string> directories = CatalogDirectories();
    for (const std::string& domain : domains) AppendCatalog(*catalogs, localeName, domain, directories);
    return catalogs;
}

}  // namespace

std::string Translate(const std::string& text) {
    // The empty id names a catalog's header entry, not a text.
    if (text.empty()) return text;
    const std::shared_ptr<const CatalogList> catalogs = CurrentCatalogs();
    for (const MessageCatalog& catalog : *catalogs)
        if (const char* translated = catalog.Find(text)) return translated;
    return text;
}

std::string TranslateFormat(const std::string& format) {
    std::string translated = Translate(format);
    if (translated == format || SameFormatArguments(format, translated)) return translated;
    dbgprintf("Translation \"%s\" of \"%s\" takes other arguments; the text stays English\n", translated.c_str(),
              format.c_str());
    return format;
}

unsigned long TranslatorVersion() { return State().published.load(); }

void TranslatorInitialize(const std::string& language, bool keepCatalogs) {
    TranslatorState& state = State();
    std::lock_guard<std::mutex> lock(state.setupMutex);
    state.localeName = LocaleName(language);
    if (!keepCatalogs) state.domains.clear();
    Publish(LoadCatalogs(state.localeName, state.domains));
}

void TranslatorAddCatalog(const std::string& domain) {
    TranslatorState& state = State();
    std::lock_guard<std::mutex> lock(state.setupMutex);
    if (domain.empty() || std::find(state.domains.begin(), state.domains.end(), domain) != state.domains.end())
        return;
    state.domains.push_back(domain);
    if (state.localeName.empty()) return;
    auto catalogs = std::make_shared<CatalogList>(*CurrentCatalogs());
    AppendCatalog(*catalogs, state.localeName, domain, CatalogDirectories());
    Publish(std::move(catalogs));
}
