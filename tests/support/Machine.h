#pragma once
// One machine of tests/fixtures/machines, a directory named after it holding
//   devices           the kernel's input-device list, /proc/bus/input/devices (absent: the kernel
//                     has none)
//   usb_devices       the USB device list discovery reads from its working directory (absent: none)
//   kbmodel_desc.txt  the keyboard model description file (absent: none)
//   leds              the console's LEDs at the start, in KDGETLED bits (1 Scroll, 2 Num, 4 Caps Lock)
//   expected          "key: value" lines of what identification says of the keyboard: its
//                     description, its type and, where they differ from the tests every
//                     keyboard offers (the one line of tests/fixtures/machines/keyboard-tests),
//                     the tests it offers (names, in order)
// A machine needs leds, expected and at least one of the two lists; any other file is a mistake
// (a misspelt name would silently leave a list out).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

class Machine {
public:
    static constexpr const char* inputDevices = "devices";
    static constexpr const char* usbDevices = "usb_devices";
    static constexpr const char* modelDescription = "kbmodel_desc.txt";

    explicit Machine(std::filesystem::path directory) : directory(std::move(directory)) { Read(); }

    // Every machine directory under root, in name order.
    static std::vector<Machine> All(const std::filesystem::path& root) {
        std::vector<std::filesystem::path> directories;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root, error))
            if (entry.is_directory()) directories.push_back(entry.path());
        std::sort(directories.begin(), directories.end());
        return {directories.begin(), directories.end()};
    }

    std::string Name() const { return directory.filename().string(); }
    const std::filesystem::path& Directory() const { return directory; }
    // The machine's file of that name, when it has one.
    std::optional<std::filesystem::path> File(const char* name) const {
        const std::filesystem::path path = directory / name;
        if (!std::filesystem::exists(path)) return std::nullopt;
        return path;
    }
    unsigned char Leds() const { return leds; }
    // The value given for key in expected ("" when it is not given).
    std::string Expected(const std::string& key) const {
        const auto found = expected.find(key);
        return found == expected.end() ? "" : found->second;
    }
    // The expected value of key split at spaces.
    std::vector<std::string> ExpectedWords(const std::string& key) const {
        std::istringstream in(Expected(key));
        return Words(in);
    }
    // The tests identification lists for the keyboard, in order.
    std::vector<std::string> ExpectedTests() const {
        if (expected.contains("tests")) return ExpectedWords("tests");
        std::ifstream in(directory.parent_path() / keyboardTestsFile);
        return Words(in);
    }
    // Where the tests every keyboard offers are listed, beside the machines.
    static constexpr const char* keyboardTestsFile = "keyboard-tests";
    // What is missing, unknown or malformed in the directory; empty for a complete machine.
    const std::vector<std::string>& Problems() const { return problems; }
    // A parameterised test shows the machine by its name.
    friend void PrintTo(const Machine& machine, std::ostream* out) { *out << machine.Name(); }

private:
    static constexpr const char* ledsFile = "leds";
    static constexpr const char* expectedFile = "expected";

    void Read() {
        CheckNames();
        if (!File(inputDevices) && !File(usbDevices)) problems.push_back("neither devices nor usb_devices");
        ReadLeds();
        ReadExpected();
    }
    void CheckNames() {
        const char* known[] = {inputDevices, usbDevices, modelDescription, ledsFile, expectedFile};
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
            const std::string name = entry.path().filename().string();
            if (std::find(std::begin(known), std::end(known), name) == std::end(known))
                problems.push_back("unknown file " + name);
            else if (!std::filesystem::is_regular_file(entry.path()))
                problems.push_back(name + " is no regular file (or a link to one)");
        }
        if (error) problems.push_back("cannot list " + directory.string() + ": " + error.message());
    }
    void ReadLeds() {
        std::ifstream in(directory / ledsFile);
        unsigned value = 0;
        std::string rest;
        if (!(in >> value) || value > 7 || (in >> rest))
            problems.push_back("leds must hold one number from 0 to 7");
        else
            leds = static_cast<unsigned char>(value);
    }
    static std::vector<std::string> Words(std::istream& in) {
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        return words;
    }
    void ReadExpected() {
        std::ifstream in(directory / expectedFile);
        if (!in) {
            problems.push_back("no expected file");
            return;
        }
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.starts_with("#")) continue;
            const std::size_t colon = line.find(": ");
            const std::string key = line.substr(0, colon);
            if (colon == std::string::npos || !IsKnownKey(key) || expected.contains(key)) {
                problems.push_back("expected: not a line of a known key once: " + line);
                continue;
            }
            expected[key] = line.substr(colon + 2);
        }
        for (const char* key : requiredKeys)
            if (!expected.contains(key)) problems.push_back(std::string("expected: no ") + key);
    }
    static bool IsKnownKey(const std::string& key) {
        return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
    }
    static constexpr const char* keys[] = {"description", "type", "tests"};
    static constexpr const char* requiredKeys[] = {"description", "type"};

    std::filesystem::path directory;
    unsigned char leds = 0;
    std::map<std::string, std::string> expected;
    std::vector<std::string> problems;
};
