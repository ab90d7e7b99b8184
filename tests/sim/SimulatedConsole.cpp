/*
 * Switches the console simulation on through two environment variables and reads back what it
 * logged. Construction saves both variables, creates an empty log file and publishes its path and
 * the starting LEDs; destruction puts the variables back before deleting the file. Each query
 * reads the whole log again, so it reflects the lines written up to that moment.
 */
#include "sim/SimulatedConsole.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace {

constexpr const char* logVariable = "KESTRIN_SIM_CONSOLE_LOG";
constexpr const char* ledsVariable = "KESTRIN_SIM_CONSOLE_LEDS";

// Copies the value, since a later setenv may invalidate getenv's pointer. An unset variable stays
// distinct from an empty one, so Restore can remove it again.
std::optional<std::string> Setting(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

}  // namespace

SimulatedConsole::SimulatedConsole(unsigned char initialLeds)
    : savedLog(Setting(logVariable)), savedLeds(Setting(ledsVariable)) {
    char name[] = "/tmp/kestrin-console-XXXXXX";
    const int fd = mkstemp(name);
    // Without a log the code under test would reach the real console.
    if (fd < 0) throw std::runtime_error("no simulated console log");
    // Only the name is needed: the interposer opens the file afresh for each line it appends.
    close(fd);
    logPath = name;
    setenv(logVariable, logPath.c_str(), 1);
    SetInitialLeds(initialLeds);
}

SimulatedConsole::~SimulatedConsole() {
    Restore(logVariable, savedLog);
    Restore(ledsVariable, savedLeds);
    unlink(logPath.c_str());
}

void SimulatedConsole::SetInitialLeds(unsigned char leds) {
    setenv(ledsVariable, std::to_string(leds).c_str(), 1);
}

std::vector<std::string> SimulatedConsole::Calls() const {
    std::vector<std::string> calls;
    for (const Entry& entry : Entries()) calls.push_back(entry.call);
    return calls;
}

std::vector<long long> SimulatedConsole::TimestampsMs() const {
    std::vector<long long> timestamps;
    for (const Entry& entry : Entries()) timestamps.push_back(entry.timestampMs);
    return timestamps;
}

std::vector<SimulatedConsole::Entry> SimulatedConsole::Entries() const {
    std::vector<Entry> entries;
    std::ifstream log(logPath);
    std::string line;
    while (std::getline(log, line)) {
        // Splits at the first space only: "1234 KDSETLED 7" gives 1234 and "KDSETLED 7".
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) throw std::runtime_error("malformed console log line: " + line);
        entries.push_back({std::stoll(line.substr(0, space)), line.substr(space + 1)});
    }
    return entries;
}
