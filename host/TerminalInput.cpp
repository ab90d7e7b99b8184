/*
 * Serves lines from a buffer that is filled in chunks of up to 256 bytes. ReadLine checks for an
 * interrupt first and reads more only when no line break is buffered, so one chunk may supply
 * several calls.
 */
#include "host/TerminalInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

TerminalInput::Got TerminalInput::ReadLine(std::string& line) {
    for (;;) {
        if (Interrupted()) return Got::interrupted;
        const std::size_t end = buffered.find('\n');
        if (end != std::string::npos) {
            line = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return Got::line;
        }
        if (!ReadMore()) {
            if (Interrupted()) return Got::interrupted;
            // A terminal's end of input (Ctrl-D) ends this answer only; a later prompt reads on.
            if (buffered.empty()) return Got::end;
            // Piped input of ab, a line break and cd gives ab, then cd, then end.
            line.swap(buffered);
            buffered.clear();
            return Got::line;
        }
    }
}

bool TerminalInput::Interrupted() const {
    if (interruptFd < 0) return false;
    pollfd interrupt{interruptFd, POLLIN, 0};
    return poll(&interrupt, 1, 0) > 0;
}

// False at the end of the input or on an interrupt.
bool TerminalInput::ReadMore() {
    pollfd ready[2] = {{fd, POLLIN, 0}, {interruptFd, POLLIN, 0}};
    for (;;) {
        const int count = poll(ready, interruptFd < 0 ? 1 : 2, -1);
        if (count < 0 && errno == EINTR) continue;
        // Tested before the read, so an interrupt wins over input that is also ready. Without an
        // interrupt descriptor this entry is not polled and its revents stays 0.
        if (count < 0 || (ready[1].revents & POLLIN) != 0) return false;
        char chunk[256];
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return false;
        buffered.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

}  // namespace host
