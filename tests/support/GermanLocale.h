#pragma once
// A German locale (de_DE.UTF-8) that the C library finds through LOCPATH, made once per test
// program with localedef in a scratch directory: the machine itself may have no locale but C,
// and the tests must see a locale that is there as well as one that is not.
#include <chrono>
#include <filesystem>
#include <string>

#include "support/ChildProcess.h"
#include "support/ScratchDirectory.h"

// The directory to name in LOCPATH; empty when localedef cannot make the locale here.
inline std::string GermanLocalePath() {
    static const ScratchDirectory directory("locale");
    static const std::string path = [] {
        const std::filesystem::path locale = directory.Path() / "de_DE.UTF-8";
        // localedef warns, with exit status 1, of characters the locale leaves out.
        ChildProcess({"localedef", "-i", "de_DE", "-f", "UTF-8", locale.string()}, {"LD_PRELOAD"})
            .Wait(std::chrono::milliseconds(60000));
        return std::filesystem::exists(locale / "LC_MESSAGES") ? directory.Path().string() : std::string();
    }();
    return path;
}
