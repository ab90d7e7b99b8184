// The component in the host's language, through the exported functions, with the message
// catalogs the build puts beside the common library (no catalog directory configured).

#include "integration/KestrinLibrary.h"
#include "support/ScopedEnvironmentVariable.h"

namespace {

// One row per language: the code given to the translator and the texts expected back. All but
// scanCode are read from replies or events; scanCode is looked up through Translate directly.
struct LanguageCase {
    const char* language;
    const char* success;
    const char* keyboard;
    const char* category;
    const char* ledTest;
    const char* ledTestDescription;
    const char* retries;
    const char* remoteNotice;
    const char* invalidCommand;
    const char* scanCode;  // a label of the key press window
};

constexpr const char* englishRemoteNotice =
    "Remote connection detected. Please ensure no remote connection is active before running this test. "
    "This test should only be run locally on this system.";

// Builds a row whose expected texts are the English ones. "xx" uses it too, so that code must give
// the same answers as "en".
constexpr LanguageCase english(const char* language) {
    return {language,
            "Success",
            "Keyboard",
            "Input Devices|Keyboard",
            "Full LED Test",
            "Tests the LEDs on the keyboard",
            "Retries",
            englishRemoteNotice,
            "Invalid Command",
            "Scan Code"};
}

// One library instance works through the rows in order. With German first, the English rows also
// show that no German text stays behind after the language changes.
constexpr LanguageCase cases[] = {
    {"de", "Erfolgreich", "Tastatur", "Eingabegeräte|Tastatur", "Vollständiger LED-Test", "Prüft die LEDs der Tastatur",
     "Wiederholungen",
     "Remote-Verbindung erkannt. Stellen Sie sicher, dass keine Remote-Verbindung aktiv ist, bevor Sie diesen Test "
     "ausführen. Dieser Test sollte nur lokal an diesem System ausgeführt werden.",
     "Ungültiger Befehl", "Scancode"},
    english("en"),
    english("xx"),
};

// The document is declared before root because members are initialised in that order and ParseXml
// fills the document while root is being initialised. Nodes taken from root are handles into the
// document and must not outlive the Reply.
struct Reply {
    explicit Reply(const std::string& xml) : root(ParseXml(document, xml)) {}
    pugi::xml_document document;
    pugi::xml_node root;
};

// A device without this test gives a null node, whose attributes read as empty strings, so the
// comparison fails instead of crashing.
pugi::xml_node LedTest(const pugi::xml_node& device) { return device.find_child_by_attribute("test", "name", "ledTest"); }

// The common library's Translate, as the component's windows call it.
std::string Translated(const std::string& text) {
    // RTLD_NOLOAD gives a handle only to a copy that is already mapped, so the lookup uses the
    // language state the component has set.
    void* common = dlopen("libquilcommon.so", RTLD_NOW | RTLD_NOLOAD);
    if (common == nullptr) throw std::runtime_error("libquilcommon.so is not loaded with the component");
    using TranslateFunction = std::string (*)(const std::string&);
    // The mangled name covers the parameter but not the return type, so this pointer type has to
    // be kept in step with Translate by hand.
    const auto translate = reinterpret_cast<TranslateFunction>(
        dlsym(common, "_Z9TranslateRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"));
    if (translate == nullptr) throw std::runtime_error("libquilcommon.so has no Translate");
    std::string translated = translate(text);
    dlclose(common);
    return translated;
}

// The first question the host was asked.
pugi::xml_node FirstPrompt(pugi::xml_document& document) {
    // The node returned points into the caller's document. If no question was asked it is empty,
    // and its text compares as "".
    for (const std::string& event : HostEvents::Instance().Events())
        if (event.starts_with("<diagPrompt")) return ParseXml(document, event);
    return {};
}

}  // namespace

TEST(Language, CatalogIdentificationPromptsAndErrorsComeInTheHostsLanguage) {
    const ScopedEnvironmentVariable catalogDirectory("KELVODIAGSLOCALEDIR", nullptr);
    const ScopedEnvironmentVariable remote("KELVODIAGSREMOTE", "1");  // the LED test asks without the console
    KestrinLibrary library;
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.language);
        // Drops the previous language's events; otherwise FirstPrompt would find the old question
        // again.
        HostEvents::Instance().Reset();
        library.InitializeTCTranslator(c.language);
        library.Initialize("<init component=\"libkestrin.so\"/>");
        EXPECT_STREQ(Reply(library.Register(&HostEvents::Callback)).root.attribute("status").value(), c.success);

        const Reply catalog(library.Execute("<catalog/>"));
        const pugi::xml_node catalogDevice = catalog.root.child("device");
        EXPECT_STREQ(catalogDevice.attribute("caption").value(), c.keyboard);
        EXPECT_STREQ(LedTest(catalogDevice).attribute("description").value(), c.ledTestDescription);

        const Reply id(library.Execute("<id/>"));
        const pugi::xml_node keyboard = id.root.find_child_by_attribute("device", "name", "keyboard0");
        EXPECT_STREQ(keyboard.attribute("caption").value(), c.keyboard);
        EXPECT_STREQ(keyboard.attribute("category").value(), c.category);
        EXPECT_STREQ(LedTest(keyboard).attribute("caption").value(), c.ledTest);
        EXPECT_STREQ(LedTest(keyboard).child("parameter").attribute("caption").value(), c.retries);

        const Reply result(library.Execute("<runTest device=\"keyboard0\" test=\"ledTest\" retries=\"0\"/>"));
        // The state is a fixed word, "passed" under German too; only the texts are translated.
        EXPECT_STREQ(result.root.attribute("currentState").value(), "passed");
        pugi::xml_document promptDocument;
        const pugi::xml_node prompt = FirstPrompt(promptDocument);
        EXPECT_STREQ(prompt.text().get(), c.remoteNotice);

        const Reply error(library.Execute("<noSuchCommand/>"));
        EXPECT_STREQ(error.root.text().get(), c.invalidCommand);
        // The key stays English while the text changes: the German row expects "Ungültiger Befehl"
        // with the key "Invalid Command".
        EXPECT_STREQ(error.root.attribute("key").value(), "Invalid Command");

        EXPECT_EQ(Translated("Scan Code"), c.scanCode);
        library.Uninitialize(nullptr);
    }
}
