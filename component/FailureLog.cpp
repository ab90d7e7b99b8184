#include "component/FailureLog.h"

#include <fcntl.h>
#include <unistd.h>

#include "common/DebugOutput.h"
#include "common/Platform.h"
#include "component/FileExists.h"
#include "component/Guard.h"
#include "component/Version.h"

namespace {

std::string LastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& content) {
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void WriteMarker(const std::string& libraryName) {
    const bool isLibrary = libraryName.find(".so") != std::string::npos;
    if (!dvmIsFactory() || !dvmIsDiagsCD() || !isLibrary) return;
    const std::string path = "./" + LastPathComponent(libraryName) + ".failure.version";
    if (FileExists(path)) return;
    // Exclusive creation without following links: written once, and a planted link can never
    // make the component truncate another file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    if (!WriteAll(fd, std::string(diagVersionElement) + "\n")) dbgprintf("Failure marker %s not written\n", path.c_str());
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

extern "C" void CreateTestComponentFailureLogFile(const std::string& libraryName) {
    Swallow("CreateTestComponentFailureLogFile", [&] { WriteMarker(libraryName); });
}
