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

    // Throws std::invalid_argument, with a translated reason, for anything the usage does not
    // allow. language is the one the environment asks for (MessagesLanguage); it is used unless
    // --language is given.
    static HostOptions Parse(const std::vector<std::string>& arguments, const std::string& language);
    static std::string Help(const std::string& program);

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
