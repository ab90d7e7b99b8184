#pragma once
// The LD_PRELOAD value that puts the console simulation (libconsolesim.so) into kestrin-host.
// A sanitized kestrin-host needs the AddressSanitizer runtime first in its library list, so when
// this process has it as a shared library it is preloaded before the simulation.
#include <dlfcn.h>

#include <filesystem>
#include <string>

inline std::string ConsoleSimulationPreload() {
    void* entry = dlsym(RTLD_DEFAULT, "__asan_init");
    Dl_info info{};
    if (entry == nullptr || dladdr(entry, &info) == 0 || info.dli_fname == nullptr) return KESTRIN_CONSOLE_SIM;
    const std::string file = std::filesystem::path(info.dli_fname).filename().string();
    return file.starts_with("libasan") ? std::string(info.dli_fname) + ":" + KESTRIN_CONSOLE_SIM : KESTRIN_CONSOLE_SIM;
}
