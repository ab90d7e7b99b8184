/*
 * Writes and flushes each text under one lock, so it shows at once.
 */
#include "host/ConsoleOutput.h"

namespace host {

void ConsoleOutput::Write(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex);
    stream << text << std::flush;
}

}  // namespace host
