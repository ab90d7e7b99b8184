#include "component/TestComponent.h"

#include <cstdlib>
#include <mutex>

#include "component/FileExists.h"

namespace {

std::mutex diagsWriteDirectoryMutex;

}  // namespace

std::string TestComponent::GetDiagsWriteDirectory() {
    std::lock_guard<std::mutex> lock(diagsWriteDirectoryMutex);
    std::string& settled = diagsWriteDirectory;
    if (!settled.empty()) return settled;
    const char* setting = std::getenv("KELVODIAGSWRITEDIR");
    std::string directory = setting ? setting : "";
    if (!directory.empty() && directory.back() == '/') directory.pop_back();
    if (!directory.empty() && !FileExists(directory)) directory.clear();
    settled = directory.empty() ? "." : directory;
    return settled;
}
