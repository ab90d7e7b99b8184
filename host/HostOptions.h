#pragma once
// What a kestrin-host run was asked to do, read from its command line in the GNU way
// (getopt_long: long options and their unambiguous abbreviations, short forms of the common
// ones, "--" ends the options).
#include <optional>
#include <string>
#include <vector>

namespace host {

class HostOptions {
public:
    // One command to send, in command-line order.
    struct Request {
        enum class Kind { Identify, Catalog, Version, RunTest, Raw };
        Kind kind;
        std::string device;  // RunTest
        std::string test;    // RunTest
        std::string xml;     // Raw
        bool operator==(const Request&) const = default;
    };
    enum class Format { xml, json, summary };

    // Throws std::invalid_argument for anything the usage does not allow. localeVariable is the
    // language the environment asks for (MessagesLanguage); it is used unless --language is given.
    static HostOptions Parse(const std::vector<std::string>& arguments, const char* localeVariable);
    static std::string Help(const std::string& program);
    // The language of messages as gettext finds it: the first of LC_ALL, LC_MESSAGES and LANG
    // that is set names the locale; unless that is C or POSIX, LANGUAGE's first entry, when set,
    // wins. getenv reads a variable (null when unset).
    static std::string MessagesLanguage(const char* (*getenv)(const char*));
    // "de_DE.UTF-8" -> "de"; unset, empty, "C" and "POSIX" -> "en".
    static std::string LanguageOf(const char* localeVariable);

    bool help = false;
    bool version = false;
    std::string library;  // empty: ComponentLibrary::DefaultPath
    std::string language;
    std::string stateFile;
    bool debug = false;
    bool quietEvents = false;
    Format format = Format::xml;
    std::optional<unsigned> retries;
    std::vector<std::string> answers;
    std::vector<Request> requests;  // never empty after Parse: the default job fills it
};

}  // namespace host
