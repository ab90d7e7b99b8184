#include "component/FailureLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/DebugOutput.h"
#include "common/FileDescriptor.h"
#include "common/Platform.h"
#include "component/Guard.h"
#include "component/Version.h"

namespace {

std::string LastPathComponent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whatever has the name already, even a FIFO, a device or a dangling link, is the marker; it
// is not opened, as a FIFO would block the failing command.
bool MarkerPresent(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

void WriteMarker(const std::string& libraryName) {
    const bool isLibrary = libraryName.find(".so") != std::string::npos;
    if (!dvmIsFactory() || !dvmIsDiagsCD() || !isLibrary) return;
    const std::string path = "./" + LastPathComponent(libraryName) + ".failure.version";
    if (MarkerPresent(path)) return;
    // Exclusive creation without following links: written once, and a planted link can never
    // make the component truncate another file.
    const FileDescriptor marker(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!marker.IsOpen()) return;
    const std::string content = std::string(diagVersionElement) + "\n";
    if (marker.WriteAll(content.data(), content.size()) != 0) dbgprintf("Failure marker %s not written\n", path.c_str());
    ::fsync(marker.Get());
}

}  // namespace

extern "C" void CreateTestComponentFailureLogFile(const std::string& libraryName) {
    Swallow("CreateTestComponentFailureLogFile", [&] { WriteMarker(libraryName); });
}
