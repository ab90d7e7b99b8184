#include "host/TestConditions.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "host/HostText.h"

namespace host {

namespace {

constexpr const char* ledTest = "ledTest";
constexpr const char* keypressTest = "keypressTest";
constexpr const char* console = "/dev/console";

// Why the console does not take the LED requests; nothing when it does. Only reads the LEDs.
std::optional<std::string> ConsoleRefusal() {
    const int fd = open(console, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::optional<std::string> refusal;
    struct stat status {};
    unsigned char leds = 0;
    if (fstat(fd, &status) != 0) {
        refusal = std::strerror(errno);
    } else if (!S_ISCHR(status.st_mode)) {
        refusal = Tr("not a character device");
    } else if (ioctl(fd, KDGETLED, &leds) != 0) {
        refusal = std::strerror(errno);
    }
    close(fd);
    return refusal;
}

}  // namespace

std::vector<std::string> TestConditions::WarningsBefore(const std::string& test) {
    if (!warned.insert(test).second) return {};
    if (test == ledTest) return LedWarnings();
    if (test == keypressTest) return DisplayWarnings();
    return {};
}

std::vector<std::string> TestConditions::LedWarnings() {
    const std::string meaning = Tr("the LED test cannot set the keyboard LEDs, so its result does not show whether they work");
    if (geteuid() != 0) return {Tr("kestrin-host: not running as root") + ": " + meaning};
    if (const std::optional<std::string> refusal = ConsoleRefusal()) {
        return {Fill(Tr("kestrin-host: %s does not accept the LED requests"), console) + " (" + *refusal + "): " +
                meaning};
    }
    return {};
}

// The display is judged by DISPLAY alone: the host stays free of X, and a display that is named
// but cannot be opened the component reports itself.
std::vector<std::string> TestConditions::DisplayWarnings() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return {};
    return {Tr("kestrin-host: no display (DISPLAY is not set): the key press test cannot show its window, so it "
               "cannot be answered")};
}

}  // namespace host
