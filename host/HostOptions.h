#pragma once
// What a kestrin-host run was asked to do, read from its command line in the GNU way
// (getopt_long: long options and their unambiguous abbreviations, short forms of the common
// ones, "--" ends the options).
#include <optional>
#include <stdexcept>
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
    enum class Format { xml, json, summary, junit, tap };
    // Where and by whom the run was made, for every format; empty parts are unknown.
    struct Station {
        std::string name;
        std::string operatorName;
        std::string serial;
        bool Empty() const { return name.empty() && operatorName.empty() && serial.empty(); }
        // The machine's serial number as its firmware gives it (the DMI product serial, which
        // only the super-user may read); empty where there is none to read.
        static std::string MachineSerial(const char* path = "/sys/class/dmi/id/product_serial");
    };
    // A usage error, and the format asked for before it (so that the error can be said in it).
    class UsageError : public std::invalid_argument {
    public:
        UsageError(const std::string& reason, Format format) : std::invalid_argument(reason), format(format) {}
        const Format format;
    };

    // Throws UsageError, with a translated reason, for anything the usage does not allow.
    // language is the one the environment asks for (MessagesLanguage); it is used unless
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
    Station station;          // --serial; else main reads the machine's
    std::string resultsFile;  // --results: the run's JSON records are appended there
    std::optional<unsigned> retries;
    std::vector<std::string> answers;
    std::vector<Request> requests;  // never empty after Parse: the default job fills it
};

}  // namespace host
