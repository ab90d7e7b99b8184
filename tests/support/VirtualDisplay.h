#pragma once
// An X server of the test's own (Xvfb), started on a free display number and made the
// process's DISPLAY while it lives.
//
// Only the executables of tests with windows may have one: ctest labels their tests gui, which
// the ThreadSanitizer run leaves out (tests/CMakeLists.txt).
#ifndef KESTRIN_GUI_TESTS
#error "a test that opens windows belongs in a gui test executable (tests/CMakeLists.txt)"
#endif

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

extern char** environ;

class VirtualDisplay {
public:
    explicit VirtualDisplay(const char* geometry = "1280x1024x24") {
        int ready[2];
        if (pipe(ready) != 0) throw std::runtime_error("no pipe for Xvfb");
        const std::string fd = std::to_string(ready[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", geometry, "-nolisten", "tcp",
                              "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ready[0]);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0) {
            close(ready[0]);
            throw std::runtime_error("Xvfb could not be started");
        }
        // Xvfb writes the display number, then a line end, once it accepts connections.
        std::string number;
        for (char c; read(ready[0], &c, 1) == 1 && c != '\n';) number += c;
        close(ready[0]);
        if (number.empty()) {
            Stop();
            throw std::runtime_error("Xvfb did not start");
        }
        name = ":" + number;
        const char* previous = std::getenv("DISPLAY");
        if (previous) saved = previous;
        hadDisplay = previous != nullptr;
        setenv("DISPLAY", name.c_str(), 1);
    }
    ~VirtualDisplay() {
        if (hadDisplay)
            setenv("DISPLAY", saved.c_str(), 1);
        else
            unsetenv("DISPLAY");
        Stop();
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", as DISPLAY holds it.
    const std::string& Name() const { return name; }

    // Ends the server at once, with its clients still connected, as a crash of the server or a
    // dropped connection to it would.
    void Kill() {
        if (server <= 0) return;
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        server = 0;
    }

    // The server of the whole test process, started on first use and stopped when the process
    // ends. GTK+ keeps the display it opened first for the life of the process and ends the
    // process when that display goes away, so every GTK+ test of a process uses this one.
    static const VirtualDisplay& ForProcess() {
        static VirtualDisplay display;
        return display;
    }

private:
    void Stop() {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        server = 0;
    }
    pid_t server = 0;
    std::string name;
    std::string saved;
    bool hadDisplay = false;
};
