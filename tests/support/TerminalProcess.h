#pragma once
// A program run on a pseudo-terminal of its own, as a person at a terminal runs it: the
// terminal is its controlling terminal and its standard input, and it shows the standard output
// and error unless they are sent to files. The test types on the terminal (Ctrl-C and Ctrl-D
// work as at a keyboard) and reads what the program wrote there. Every wait is bounded; a
// program still running when the time is up is killed.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"  // AwaitExit
#include "support/FileText.h"
#include "support/ScratchDirectory.h"

extern char** environ;

class TerminalProcess {
public:
    struct Redirect {
        bool output = false;  // standard output to a file instead of the terminal
        bool errors = false;  // standard error to a file instead of the terminal
    };

    // argv[0] is a path; the child gets this process's environment.
    TerminalProcess(std::vector<std::string> argv, Redirect redirect) {
        // Everything the child needs is made before fork: after it, only calls that are safe in
        // the child of a threaded process.
        const std::string outPath = (directory.Path() / "out").string();
        const std::string errPath = (directory.Path() / "err").string();
        std::vector<char*> arguments;
        for (std::string& word : argv) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        pid = forkpty(&terminal, nullptr, nullptr, nullptr);
        if (pid < 0) throw std::runtime_error("cannot open a pseudo-terminal");
        if (pid == 0) {
            if (redirect.output) Reopen(outPath.c_str(), STDOUT_FILENO);
            if (redirect.errors) Reopen(errPath.c_str(), STDERR_FILENO);
            execve(arguments[0], arguments.data(), environ);
            _exit(127);
        }
    }
    ~TerminalProcess() {
        if (pid > 0) Wait(std::chrono::milliseconds(0));
        if (terminal >= 0) close(terminal);
    }
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    // Types text on the terminal: "\x03" is Ctrl-C, "\x04" at the start of a line Ctrl-D.
    void Type(const std::string& text) {
        if (write(terminal, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot type on the terminal");
    }
    // Reads what the program writes on the terminal until it has shown text (true) or the time
    // is up (false). Screen() holds all it wrote so far.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (screen.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    void Signal(int signal) const { kill(pid, signal); }
    // The exit status, waiting at most limit; -1 when ended by a signal or killed. The
    // terminal's remaining text is read meanwhile, so that the program never blocks on it.
    int Wait(std::chrono::milliseconds limit) {
        if (pid <= 0) return status;
        status = AwaitExit(pid, limit, [this] { ReadSome(10); });
        while (ReadSome(0)) {
        }
        pid = 0;
        return status;
    }
    const std::string& Screen() const { return screen; }
    std::string Output() const { return Slurp("out"); }
    std::string Errors() const { return Slurp("err"); }

private:
    static void Reopen(const char* path, int fd) {
        const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (file < 0 || dup2(file, fd) < 0) _exit(126);
        close(file);
    }
    // False when nothing came within timeout milliseconds or the terminal was closed.
    bool ReadSome(int timeout) {
        pollfd ready{terminal, POLLIN, 0};
        if (poll(&ready, 1, timeout) <= 0 || (ready.revents & POLLIN) == 0) return false;
        char buffer[4096];
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) return false;
        screen.append(buffer, static_cast<std::size_t>(got));
        return true;
    }
    std::string Slurp(const char* name) const { return FileText(directory.Path() / name); }

    pid_t pid = 0;
    int terminal = -1;
    int status = -1;
    std::string screen;
    ScratchDirectory directory{"terminal"};
};
