#pragma once
// The lines a person types (or a script pipes) on the host's standard input, read so that an
// interrupt ends the wait for the next one.
#include <string>

namespace host {

class TerminalInput {
public:
    enum class Got { line, end, interrupted };

    // interruptFd becomes readable, and stays so, once the run is interrupted (-1: never).
    TerminalInput(int fd, int interruptFd) : fd(fd), interruptFd(interruptFd) {}

    // The next line, without its line break. A last line without one still counts as a line.
    Got ReadLine(std::string& line);
    bool Interrupted() const;

private:
    bool ReadMore();

    const int fd;
    const int interruptFd;
    std::string buffered;
};

}  // namespace host
