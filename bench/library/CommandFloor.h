#pragma once
// The least a command can cost a host: pugixml parses the command, the system calls the command
// must make are made, each event the command sent is copied and handed to the same host
// callback (whose answer to a prompt is parsed and released), the exception the command must
// raise on its way (the LED test's failed try) is raised and caught, and the reply's very bytes
// are copied into a new[] buffer as the component hands them over, which the host copies and
// frees.

#include <functional>
#include <string>
#include <vector>

using HostCallback = char* (*)(const char*);

class CommandFloor {
public:
    CommandFloor(std::string command, std::string reply, std::vector<std::string> events, HostCallback callback,
                 std::function<void()> systemCalls, bool raises);
    CommandFloor(const CommandFloor&) = delete;
    CommandFloor& operator=(const CommandFloor&) = delete;

    // One command's worth; returns the reply as the host has it.
    std::string Once() const;

private:
    std::string command;
    std::string reply;
    std::vector<std::string> events;
    HostCallback callback;
    std::function<void()> systemCalls;
    bool raises;
};
