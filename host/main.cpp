// kestrin-host: loads the keyboard test component and drives it as the diagnostics host does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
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
#include "host/MessagesLanguage.h"
#include "host/RunReport.h"
#include "host/StandardDescriptors.h"
#include "host/Verdict.h"

namespace {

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

// Standard output flushed and closed at the end, as GNU tools do: what is lost there is a
// failure too, said unless it was said during the run.
int Finish(int status, bool lossSaid = false) {
    const bool failedBefore = std::ferror(stdout) != 0;
    const bool closed = std::fclose(stdout) == 0;
    const int error = errno;
    if (!failedBefore && closed) return status;
    if (!lossSaid) std::cerr << host::HostSession::LostOutputText(failedBefore ? EIO : error) << "\n";
    return status == host::usageExitStatus ? status : host::ExitStatus(host::Verdict::failure);
}

}  // namespace

int main(int argc, char** argv) {
    const bool inputClosed = host::HoldStandardDescriptors();
    // A reader that goes away is a failed write, which ends the run as an interrupt does.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string program = "kestrin-host";
    const std::filesystem::path executableDirectory = host::ComponentLibrary::ExecutableDirectory();
    const std::vector<std::filesystem::path> catalogs = CatalogDirectories(executableDirectory);
    // The environment's language first, so that a usage error is said in it too.
    const std::string language = host::MessagesLanguage::Choose(catalogs, "kestrin-host");
    host::HostText::Use(language, catalogs);
    host::HostOptions options;
    try {
        options = host::HostOptions::Parse(std::vector<std::string>(argv + 1, argv + argc), language);
    } catch (const host::HostOptions::UsageError& e) {
        std::cerr << program << ": " << e.what() << "\n" << host::Fill(host::Tr("Try '%s --help'."), program) << "\n";
        std::cout << host::RunReport::UsageError(e.format, e.what());
        return Finish(host::usageExitStatus);
    }
    if (options.station.serial.empty()) options.station.serial = host::HostOptions::Station::MachineSerial();
    if (options.help) {
        std::cout << host::HostOptions::Help(program);
        return Finish(0);
    }
    if (options.language != language) host::HostText::Use(options.language, catalogs);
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
        return Finish(0);
    }
    // Prompts go where the person is: the controlling terminal, even when the standard streams
    // are redirected; without one, standard error. Answers come from standard input, or from
    // the terminal when the host was started with standard input closed.
    const int terminalFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    __gnu_cxx::stdio_filebuf<char> terminalBuffer(terminalFd, std::ios::out);
    std::ostream terminal(&terminalBuffer);
    const int input = inputClosed && terminalFd >= 0 ? terminalFd : STDIN_FILENO;
    host::Interrupts interrupts;
    host::HostSession session(options, {std::cout, std::cerr, terminalFd >= 0 ? terminal : std::cerr, input,
                                        isatty(input) == 0, interrupts.Fd(), [&] { interrupts.Stop(); }});
    interrupts.Watch([&] { session.Interrupt(); });
    const int status = session.Run(*library);
    interrupts.Unwatch();
    return Finish(status, session.OutputLost());
}
