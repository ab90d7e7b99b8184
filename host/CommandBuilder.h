#pragma once
// The XML the host sends to the component; every element names the component it is meant for.
#include <optional>
#include <string>

#include "host/HostOptions.h"

namespace host {

class CommandBuilder {
public:
    explicit CommandBuilder(std::string component) : component(std::move(component)) {}

    // stateFile may be empty (no persistentFilename).
    std::string Init(const std::string& stateFile, bool debug) const;
    // Nothing without a state file: Uninitialize then gets no argument.
    std::optional<std::string> Uninit(const std::string& stateFile) const;
    // A raw command that is XML gets component= when it lacks one; one that is not is sent as it
    // is, so that the component's own answer to it shows.
    std::string Command(const HostOptions::Request& request, std::optional<unsigned> retries) const;

    std::string Cancel(const std::string& device, const std::string& test) const;

    // What a command is: its tag, and the device and test of a test run ("" for others).
    struct Target {
        std::string tag;
        std::string device;
        std::string test;
        bool RunsTest() const;
    };
    static Target TargetOf(const std::string& command);

private:
    std::string Raw(const std::string& xml) const;

    std::string component;
};

}  // namespace host
