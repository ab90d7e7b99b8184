#pragma once
// The host's own words (prompt lines, notes, warnings), translated from the host's message
// catalog, domain kestrin-host, apart from the component's catalogs. The catalog is chosen once,
// before the component is loaded; the process's global locale is never touched.
#include <filesystem>
#include <string>
#include <vector>

namespace host {

class HostText {
public:
    // Takes the catalog for language (de, de_DE; en, C and "" mean the texts as written) from
    // DIR/LANG/LC_MESSAGES/kestrin-host.mo of the directories, in order.
    static void Use(const std::string& language, const std::vector<std::filesystem::path>& directories);
    static std::string Translate(const char* text);
};

// A text of the host, translated; the name po/host/update-template looks for.
inline std::string Tr(const char* text) { return HostText::Translate(text); }

// Replaces the first %s of format with value.
inline std::string Fill(const std::string& format, const std::string& value) {
    const std::size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + value + format.substr(at + 2);
}

}  // namespace host
