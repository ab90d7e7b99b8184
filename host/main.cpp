// kestrin-host: loads the keyboard test component and drives it as the diagnostics host does.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ComponentLibrary.h"
#include "host/HostOptions.h"
#include "host/HostSession.h"

namespace {

constexpr int usageOrLoadError = 2;

}  // namespace

int main(int argc, char** argv) {
    const std::string program = "kestrin-host";
    host::HostOptions options;
    try {
        options = host::HostOptions::Parse(std::vector<std::string>(argv + 1, argv + argc), std::getenv("LANG"));
    } catch (const std::invalid_argument& e) {
        std::cerr << program << ": " << e.what() << "\nTry '" << program << " --help'.\n";
        return usageOrLoadError;
    }
    if (options.help) {
        std::cout << host::HostOptions::Help(program);
        return 0;
    }
    std::unique_ptr<host::ComponentLibrary> library;
    try {
        library = std::make_unique<host::ComponentLibrary>(
            options.library.empty() ? host::ComponentLibrary::DefaultPath(host::ComponentLibrary::ExecutableDirectory())
                                    : options.library);
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return usageOrLoadError;
    }
    host::HostSession session(options, std::cin, isatty(STDIN_FILENO) == 0, std::cout, std::cerr);
    return session.Run(*library);
}
