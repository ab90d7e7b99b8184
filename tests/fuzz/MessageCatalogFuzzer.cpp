// Any bytes as the German catalog of the component's texts, loaded as a host sets up its
// language. Whatever the file holds, setting up and translating come back; a catalog that
// fails the check translates nothing; and the translation of a format takes the arguments of
// its original, so formatting with it reads only what it is given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/FormatArguments.h"
#include "common/MessageCatalogFile.h"
#include "common/StringUtil.h"
#include "common/Translator.h"
#include "fuzz/FuzzHost.h"
#include "fuzz/FuzzScratch.h"

namespace {

constexpr const char* catalogFile = "locale/de/LC_MESSAGES/kestrin.mo";
constexpr const char* diagnosisCaption = "Device Diagnosis for %s";
// Texts of the shipped catalog, so that the inputs grown from it keep hitting its entries.
constexpr const char* texts[] = {"Keyboard", "Success", "Error", "Invalid Command", "Full LED Test",
                                 "Retries", "Scan Code", "Uninitialized Test Component", diagnosisCaption};

// Once per process: the catalog directory, where the translator looks.
void PrepareCatalogDirectory() {
    static const bool prepared = [] {
        const FuzzScratch& scratch = FuzzScratch::Instance();
        std::filesystem::create_directories(std::filesystem::path(scratch.Path(catalogFile)).parent_path());
        setenv("KELVODIAGSLOCALEDIR", scratch.Path("locale").c_str(), 1);
        return true;
    }();
    (void)prepared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PrepareCatalogDirectory();
    FuzzScratch::Instance().Write(catalogFile, data, size);
    TranslatorInitialize("de", false);
    TranslatorAddCatalog("kestrin");

    const bool sound = MessageCatalogProblem(std::string_view(reinterpret_cast<const char*>(data), size)).empty();
    for (const char* text : texts)
        if (const std::string translated = Translate(text); !sound && translated != text)
            FuzzHost::Broken("a catalog that fails the check translates nothing", std::string(text) + " -> " + translated);

    const std::string caption = TranslateFormat(diagnosisCaption);
    if (!SameFormatArguments(diagnosisCaption, caption))
        FuzzHost::Broken("a translated format takes the arguments of its original", caption);
    strprintf(caption.c_str(), "Keyboard");
    return 0;
}
