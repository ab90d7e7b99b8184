#pragma once
// The least a command can cost a host: pugixml parses the command, builds the reply the
// component gave (every element, attribute and text made anew from a parsed template), writes
// it and copies it into a new[] buffer as the component hands it over, the host copies and
// frees it; the same for each event the command sent, handed to the same host callback (whose
// answer to a prompt is parsed and released); and the system calls the command must make.

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using HostCallback = char* (*)(const char*);

class CommandFloor {
public:
    CommandFloor(std::string command, const std::string& reply, const std::vector<std::string>& events,
                 HostCallback callback, std::function<void()> systemCalls);
    CommandFloor(const CommandFloor&) = delete;
    CommandFloor& operator=(const CommandFloor&) = delete;

    // One command's worth; returns the reply as the host has it.
    std::string Once() const;

private:
    static std::unique_ptr<pugi::xml_document> Template(const std::string& xml);
    static std::string Written(const pugi::xml_document& model);

    std::string command;
    std::unique_ptr<pugi::xml_document> reply;
    std::vector<std::unique_ptr<pugi::xml_document>> events;
    HostCallback callback;
    std::function<void()> systemCalls;
};
