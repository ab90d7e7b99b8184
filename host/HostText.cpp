/*
 * Keeps one process-wide message catalog in which Translate looks texts up. Use sets or clears it,
 * and without one the texts come back as written, so Translate also works before Use.
 */
#include "host/HostText.h"

#include <boost/locale/generator.hpp>
#include <boost/locale/message.hpp>
#include <locale>
#include <optional>

namespace host {

namespace {

std::optional<std::locale>& Catalog() {
    static std::optional<std::locale> catalog;
    return catalog;
}

}  // namespace

void HostText::Use(const std::string& language, const std::vector<std::filesystem::path>& directories) {
    // Cleared first, so that neither an early return nor a failure leaves the previous language in
    // place.
    Catalog().reset();
    if (language.empty() || language == "en" || language == "C" || language == "POSIX") return;
    try {
        boost::locale::generator generator;
        for (const std::filesystem::path& directory : directories) generator.add_messages_path(directory.string());
        generator.add_messages_domain("kestrin-host");
        // A name without an encoding gets UTF-8: de becomes de.UTF-8.
        Catalog() = generator(language.find('.') == std::string::npos ? language + ".UTF-8" : language);
    } catch (const std::exception&) {
        // No catalog can be made for this name: the texts stay as written.
    }
}

std::string HostText::Translate(const char* text) {
    if (!Catalog()) return text;
    return boost::locale::translate(text).str(*Catalog());
}

}  // namespace host
