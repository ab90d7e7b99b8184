#include "host/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

// Whether fd was closed. open gives the lowest free descriptor, which is fd itself, as the
// lower ones are open or held already; without /dev/null it stays closed.
bool HoldIfClosed(int fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
    [[maybe_unused]] const int held = open("/dev/null", O_RDONLY);
    return true;
}

}  // namespace

bool HoldStandardDescriptors() {
    const bool inputClosed = HoldIfClosed(STDIN_FILENO);
    HoldIfClosed(STDOUT_FILENO);
    HoldIfClosed(STDERR_FILENO);
    return inputClosed;
}

}  // namespace host
