/*
 * Runs a program to its end with its standard output discarded and reports its peak resident
 * memory in KiB. The arguments and the merged environment are copied into strings first, and the
 * pointer arrays given to posix_spawn point into those copies.
 */
#include "ChildPeak.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Keeps the equals sign, so that PATH= does not match PATHS=; a setting has to have the form
// NAME=value.
std::string NameOf(const std::string& setting) { return setting.substr(0, setting.find('=') + 1); }

// This process's environment with settings in place of the variables of the same names.
std::vector<std::string> Environment(const std::vector<std::string>& settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        bool replaced = false;
        for (const std::string& setting : settings) replaced = replaced || std::string(*entry).rfind(NameOf(setting), 0) == 0;
        if (!replaced) entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), settings.begin(), settings.end());
    return entries;
}

// The pointers borrow from texts, which must outlive them unchanged; the closing null marks the
// end for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

long ChildPeak::KiB(const std::vector<std::string>& arguments, const std::vector<std::string>& settings) {
    std::vector<std::string> argv = arguments;
    std::vector<std::string> environment = Environment(settings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, argv[0].c_str(), &actions, nullptr, Pointers(argv).data(), Pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return -1;
    // A child that failed or was ended by a signal gives -1, since its peak would not stand for a
    // full run.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}
