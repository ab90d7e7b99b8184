#pragma once
// A program (or a function) run in a child process, with every wait for it bounded: a child
// still running when the time is up is killed. A program's standard output and error are
// captured in files of their own.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/FileText.h"
#include "support/ScratchDirectory.h"

extern char** environ;

// Waits at most limit for process pid to end, calling meanwhile between looks, and kills it when
// the time is up; its exit status, or -1 when it was ended by a signal or had to be killed.
inline int AwaitExit(pid_t pid, std::chrono::milliseconds limit, const std::function<void()>& meanwhile) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int raw = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &raw, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) meanwhile();
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &raw, 0);
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class ChildProcess {
public:
    // argv[0] is looked up in PATH; the child gets this process's environment without the
    // variables named in unset, and /dev/null as its standard input. It runs in a session of
    // its own, without a controlling terminal, so that nothing it asks can reach the terminal
    // the tests were started from.
    explicit ChildProcess(std::vector<std::string> argv, const std::vector<std::string>& unset = {})
        : directory(std::make_unique<ScratchDirectory>("child")) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (directory->Path() / "out").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (directory->Path() / "err").c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        std::vector<char*> arguments = Pointers(argv);
        std::vector<std::string> environment = EnvironmentWithout(unset);
        const int spawned = posix_spawnp(&pid, argv.at(0).c_str(), &actions, &attributes, arguments.data(),
                                         Pointers(environment).data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
    }
    // The function's result (0 to 255) is the child's exit status. The child leaves with
    // _exit, so that nothing of this process (a display server, temporary files) is torn down.
    static ChildProcess Fork(const std::function<int()>& body) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) throw std::runtime_error("cannot fork");
        if (child == 0) _exit(body());
        return ChildProcess(child);
    }
    ~ChildProcess() {
        if (pid > 0) Wait(std::chrono::milliseconds(0));
    }
    ChildProcess(ChildProcess&& other) noexcept
        : pid(std::exchange(other.pid, 0)), status(other.status), directory(std::move(other.directory)) {}
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit status once the child has ended, waiting at most limit for it; -1 when it was
    // ended by a signal or had to be killed because the time was up.
    int Wait(std::chrono::milliseconds limit) {
        if (pid <= 0) return status;
        status = AwaitExit(pid, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
        pid = 0;
        return status;
    }
    pid_t Pid() const { return pid; }
    std::string Output() const { return Slurp("out"); }
    std::string Errors() const { return Slurp("err"); }

private:
    explicit ChildProcess(pid_t forked) : pid(forked) {}

    static std::vector<char*> Pointers(std::vector<std::string>& words) {
        std::vector<char*> pointers;
        for (std::string& word : words) pointers.push_back(word.data());
        pointers.push_back(nullptr);
        return pointers;
    }
    static std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& unset) {
        std::vector<std::string> kept;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (std::find(unset.begin(), unset.end(), name) == unset.end()) kept.push_back(variable);
        }
        return kept;
    }
    // A forked function's child has no files of its own.
    std::string Slurp(const char* name) const { return directory ? FileText(directory->Path() / name) : ""; }

    pid_t pid = 0;
    int status = -1;
    std::unique_ptr<ScratchDirectory> directory;
};

// Runs a program to its end, waiting at most limit, and returns its exit status (-1: killed or
// ended by a signal) and standard output.
struct ProgramRun {
    int status;
    std::string output;
};
inline ProgramRun RunProgram(std::vector<std::string> argv,
                             std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    ChildProcess child(std::move(argv));
    const int status = child.Wait(limit);
    return {status, child.Output()};
}
