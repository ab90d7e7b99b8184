#include "host/ConsoleOutput.h"

#include <cerrno>

namespace host {

void ConsoleOutput::Write(const std::string& text) {
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (failed.load()) return;
        errno = 0;
        stream << text << std::flush;
        if (stream) return;
        error = errno != 0 ? errno : EIO;
        failed.store(true);
    }
    // Outside the lock: the report may write on this stream's neighbours.
    if (onFailure) onFailure(error);
}

}  // namespace host
