/*
 * Parses a device listing line by line into blocks of key and value pairs. The constructor opens a
 * device at the first line of a block, and AddLine then appends to the last device, so it needs
 * one to exist.
 */
#include "common/InputDeviceList.h"

#include <fstream>
#include <sstream>

namespace {

std::string LowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string Unquoted(const std::string& value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

// "Key=value" as (key, value); the key empty when there is no '='.
std::pair<std::string, std::string> Field(const std::string& text) {
    // Splits at the first '=', so a value may itself contain one.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) return {};
    return {LowerCase(text.substr(0, equals)), Unquoted(text.substr(equals + 1))};
}

void AddField(InputDeviceList::Device& device, const std::string& text) {
    auto field = Field(text);
    if (!field.first.empty()) device.push_back(std::move(field));
}

}  // namespace

InputDeviceList::InputDeviceList(std::istream& listing) {
    bool inBlock = false;
    for (std::string line; std::getline(listing, line);) {
        if (line.empty()) {
            inBlock = false;
            continue;
        }
        // Starting the device here, not at the blank line, means repeated or trailing blank lines
        // add no empty devices.
        if (!inBlock) devices.emplace_back();
        inBlock = true;
        AddLine(line);
    }
}

InputDeviceList InputDeviceList::FromSystem() {
    std::ifstream listing("/proc/bus/input/devices");
    return InputDeviceList(listing);
}

void InputDeviceList::AddLine(const std::string& line) {
    if (line.size() < 3 || line[1] != ':' || line[2] != ' ') return;
    const std::string rest = line.substr(3);
    switch (line[0]) {
    case 'I': {
        // Identity fields share a line: "Bus=0011 Vendor=0001" gives ("bus", "0011") and
        // ("vendor", "0001").
        std::istringstream fields(rest);
        for (std::string field; fields >> field;) AddField(devices.back(), field);
        break;
    }
    case 'N':
    case 'P':
    case 'S':
    case 'U':
    // Taken whole, as names and handler lists contain spaces.
    case 'H': AddField(devices.back(), rest); break;
    default: break;
    }
}
