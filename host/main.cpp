// kestrin-host: loads the keyboard test component and drives it as the diagnostics host does.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/ComponentLibrary.h"
#include "host/HostOptions.h"
#include "host/HostSession.h"
#include "host/HostText.h"
#include "host/Interrupts.h"
#include "host/Verdict.h"

namespace {

const char* Environment(const char* name) { return std::getenv(name); }

// Where the host's catalog is: as configured for the component's catalogs, else beside the
// component in a build tree, else in the installation's locale directory.
std::vector<std::filesystem::path> CatalogDirectories(const std::filesystem::path& executableDirectory) {
    std::vector<std::filesystem::path> directories;
    if (const char* configured = std::getenv("KELVODIAGSLOCALEDIR"); configured && *configured)
        directories.emplace_back(configured);
    directories.push_back(executableDirectory / "locale");
    directories.push_back((executableDirectory / ".." / "share" / "locale").lexically_normal());
    return directories;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = "kestrin-host";
    host::HostOptions options;
    try {
        options = host::HostOptions::Parse(std::vector<std::string>(argv + 1, argv + argc),
                                           host::HostOptions::MessagesLanguage(&Environment).c_str());
    } catch (const std::invalid_argument& e) {
        std::cerr << program << ": " << e.what() << "\nTry '" << program << " --help'.\n";
        return host::usageExitStatus;
    }
    if (options.help) {
        std::cout << host::HostOptions::Help(program);
        return 0;
    }
    const std::filesystem::path executableDirectory = host::ComponentLibrary::ExecutableDirectory();
    host::HostText::Use(options.language, CatalogDirectories(executableDirectory));
    if (options.version) std::cout << program << " " << KESTRIN_HOST_VERSION << "\n" << std::flush;
    std::unique_ptr<host::ComponentLibrary> library;
    try {
        library = std::make_unique<host::ComponentLibrary>(
            options.library.empty() ? host::ComponentLibrary::DefaultPath(executableDirectory) : options.library);
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return host::usageExitStatus;
    }
    if (options.version) {
        // Read from the library as it is loaded: nothing is initialised, nothing saved.
        const std::string version = library->DiagnosticsVersion();
        std::cout << library->FileName() << " " << (version.empty() ? host::Tr("(no version)") : version) << "\n";
        return 0;
    }
    // Prompts go where the person is: the controlling terminal, even when the standard streams
    // are redirected; without one, standard error.
    std::ofstream terminal("/dev/tty");
    host::Interrupts interrupts;
    host::HostSession session(options, {std::cout, std::cerr, terminal.is_open() ? terminal : std::cerr,
                                        STDIN_FILENO, isatty(STDIN_FILENO) == 0, interrupts.Fd()});
    interrupts.Watch([&] { session.Interrupt(); });
    const int status = session.Run(*library);
    interrupts.Unwatch();
    return status;
}
