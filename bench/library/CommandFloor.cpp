/*
 * Replays one recorded command exchange from strings and callbacks fixed at construction, so each
 * call of Once repeats the same steps in the same order.
 */
#include "CommandFloor.h"

#include <pugixml.hpp>

#include <cstring>
#include <stdexcept>

namespace {

// The extra byte carries the terminating null, which Once relies on when it reads the buffer back
// as a C string; the caller must release it with delete[].
char* HandedOver(const std::string& text) {
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// As the component raises an error object for a failed try and turns it into the result.
[[gnu::noinline]] void RaiseAndCatch(const std::string& what) {
    try {
        throw std::runtime_error(what);
    } catch (const std::runtime_error& error) {
        if (error.what()[0] == '\0') std::abort();
    }
}

}  // namespace

CommandFloor::CommandFloor(std::string command, std::string reply, std::vector<std::string> events,
                           HostCallback callback, std::function<void()> systemCalls, bool raises)
    : command(std::move(command)), reply(std::move(reply)), events(std::move(events)), callback(callback),
      systemCalls(std::move(systemCalls)), raises(raises) {}

std::string CommandFloor::Once() const {
    pugi::xml_document parsed;
    parsed.load_buffer(command.data(), command.size());
    // An empty std::function would throw when called, so commands registered with nullptr skip
    // this step.
    if (systemCalls) systemCalls();
    if (raises) RaiseAndCatch("Keyboard LED");
    for (const std::string& event : events) {
        const std::string text = event;
        char* answer = callback(text.c_str());
        if (answer == nullptr) continue;
        pugi::xml_document answered;
        // load_string parses its own copy of the text, so the answer can be released straight
        // afterwards.
        answered.load_string(answer);
        delete[] answer;
    }
    char* handed = HandedOver(reply);
    std::string copy = handed;
    delete[] handed;
    return copy;
}
