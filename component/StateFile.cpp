#include "component/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "common/AtomicFile.h"
#include "common/DebugOutput.h"
#include "common/DescribeCurrentException.h"
#include "common/ErrorMessages.h"
#include "common/FileDescriptor.h"
#include "common/QuilError.h"
#include "common/iptstream.h"
#include "common/optstream.h"
#include "component/TestComponent.h"

namespace {

// A file, whatever name reaches it.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

// The regular files that Restore could not read, until they are kept: process-wide, as
// Initialize and the Uninitialize that saves belong to different components.
std::mutex unreadableMutex;
std::vector<FileIdentity> unreadable;

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// The regular file at path (links followed), if there is one.
bool IdentityOf(const std::string& path, FileIdentity& identity) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    identity = {status.st_dev, status.st_ino};
    return true;
}

void NoteRestored(const std::string& path, bool restored) {
    FileIdentity identity{};
    if (!IdentityOf(path, identity)) return;
    const std::lock_guard<std::mutex> lock(unreadableMutex);
    const auto known = std::find(unreadable.begin(), unreadable.end(), identity);
    if (restored && known != unreadable.end()) unreadable.erase(known);
    if (!restored && known == unreadable.end()) unreadable.push_back(identity);
}

// Copies the file with identity at path to copy, replacing what is there (a link at copy is
// replaced, not followed): "" when done, else why not.
std::string Copy(const std::string& path, const FileIdentity& identity, const std::string& copy) {
    const FileDescriptor source(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.IsOpen()) return "cannot open it: " + ErrorText(errno);
    struct stat status {};
    if (fstat(source.Get(), &status) != 0 || FileIdentity{status.st_dev, status.st_ino} != identity)
        return "it was replaced meanwhile";
    std::string bytes;
    if (const int error = source.ReadAll(bytes)) return "cannot read it: " + ErrorText(error);
    AtomicFile kept(copy, 0600);
    if (const int error = kept.Error()) return "cannot create the copy: " + ErrorText(error);
    if (const int error = kept.Write(bytes.data(), bytes.size())) return "cannot write the copy: " + ErrorText(error);
    if (const int error = kept.Commit()) return "cannot put the copy in place: " + ErrorText(error);
    return "";
}

// Before the first save over a file that could not be restored, keeps it beside path; false
// when it is still there and could not be kept.
bool KeepUnreadable(const std::string& path) {
    FileIdentity identity{};
    if (!IdentityOf(path, identity)) return true;
    const std::lock_guard<std::mutex> lock(unreadableMutex);
    const auto known = std::find(unreadable.begin(), unreadable.end(), identity);
    if (known == unreadable.end()) return true;
    const std::string kept = path + ".unreadable";
    const std::string trouble = Copy(path, identity, kept);
    if (!trouble.empty()) {
        dbgprintf("State file %s not written: it could not be restored and cannot be kept as %s (%s)\n", path.c_str(),
                  kept.c_str(), trouble.c_str());
        return false;
    }
    dbgprintf("State file %s could not be restored; kept as %s\n", path.c_str(), kept.c_str());
    unreadable.erase(known);
    return true;
}

}  // namespace

bool StateFile::Save(const TestComponent& component, const std::string& path) {
    if (!KeepUnreadable(path)) return false;
    optstream stream(path);
    stream << static_cast<const Persistent*>(&component);
    if (stream.Commit()) return true;
    const std::string why = stream.Problem().empty() ? "the component could not be written out" : stream.Problem();
    dbgprintf("State file %s not written (%s); a file there is left as it was\n", path.c_str(), why.c_str());
    return false;
}

TestComponent* StateFile::Restore(const std::string& path) {
    try {
        iptstream stream(path);
        Persistent* object = nullptr;
        stream >> object;
        std::unique_ptr<Persistent> restored(object);
        auto* component = dynamic_cast<TestComponent*>(restored.get());
        if (component == nullptr) throw QuilError(errormessage::invalidStateFile, "no component", "");
        restored.release();
        NoteRestored(path, true);
        return component;
    } catch (...) {
        // Whatever the reading raised, the file counts as damaged: the component starts afresh.
        dbgprintf("State file %s not restored: %s\n", path.c_str(), DescribeCurrentException().Summary().c_str());
    }
    NoteRestored(path, false);
    return nullptr;
}
