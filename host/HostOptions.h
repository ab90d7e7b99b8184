#pragma once
// What a kestrin-host run was asked to do, read from its command line.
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

    // Throws std::invalid_argument for anything the usage does not allow. langVariable is the
    // value of $LANG (may be null); it supplies the language when --language is not given.
    static HostOptions Parse(const std::vector<std::string>& arguments, const char* langVariable);
    static std::string Help(const std::string& program);
    // "de_DE.UTF-8" -> "de"; unset, empty, "C" and "POSIX" -> "en".
    static std::string LanguageOf(const char* langVariable);

    bool help = false;
    std::string library;  // empty: ComponentLibrary::DefaultPath
    std::string language;
    std::string stateFile;
    bool debug = false;
    bool quietEvents = false;
    std::optional<unsigned> retries;
    std::vector<std::string> answers;
    std::vector<Request> requests;  // never empty after Parse: the default job fills it
};

}  // namespace host
