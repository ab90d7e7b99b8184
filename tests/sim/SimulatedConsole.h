#pragma once
#include <optional>
#include <string>
#include <vector>

// Turns on the console simulation of ConsoleInterposer.cpp while it lives: points
// KESTRIN_SIM_CONSOLE_LOG at a fresh log file and sets the LEDs later opened consoles start
// with. The previous settings come back, and the log is removed, on destruction.
class SimulatedConsole {
public:
    explicit SimulatedConsole(unsigned char initialLeds = 0);
    ~SimulatedConsole();
    SimulatedConsole(const SimulatedConsole&) = delete;
    SimulatedConsole& operator=(const SimulatedConsole&) = delete;

    // For consoles opened from now on.
    void SetInitialLeds(unsigned char leds);

    // The calls logged so far, in order, without their timestamps ("KDSETLED 7").
    std::vector<std::string> Calls() const;
    // Their monotonic timestamps in ms.
    std::vector<long long> TimestampsMs() const;
    const std::string& LogPath() const { return logPath; }

private:
    struct Entry {
        long long timestampMs;
        std::string call;
    };
    std::vector<Entry> Entries() const;

    std::string logPath;
    std::optional<std::string> savedLog;
    std::optional<std::string> savedLeds;
};
