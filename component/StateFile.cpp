#include "component/StateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include <kestrin/SiblingName.h>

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

// Moves the file with identity at path to kept, replacing what is there (a link at kept is
// replaced, not followed), in constant time whatever its size: true when done. Only a file
// that path names itself moves: not the file behind a link, which keeps its place, nor a file
// bound over path, which cannot move.
bool Move(const std::string& path, const FileIdentity& identity, const std::string& kept) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           FileIdentity{status.st_dev, status.st_ino} == identity && std::rename(path.c_str(), kept.c_str()) == 0;
}

// Copies [from, to) of source into copy at the same place, a piece at a time.
int CopyRange(int source, const AtomicFile& copy, off_t from, off_t to) {
    char piece[64 * 1024];
    for (off_t at = from; at < to;) {
        const ssize_t got = pread(source, piece, static_cast<std::size_t>(std::min<off_t>(sizeof piece, to - at)), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : EIO;
        if (const int error = copy.WriteAt(at, piece, static_cast<std::size_t>(got))) return error;
        at += got;
    }
    return 0;
}

// Copies the file with identity at path to copy, replacing what is there (a link at copy is
// replaced, not followed), its holes kept and never more than a restore would read of it: ""
// when done, else why not.
std::string Copy(const std::string& path, const FileIdentity& identity, const std::string& copy) {
    const FileDescriptor source(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!source.IsOpen()) return "cannot open it: " + ErrorText(errno);
    struct stat status {};
    if (fstat(source.Get(), &status) != 0 || FileIdentity{status.st_dev, status.st_ino} != identity)
        return "it was replaced meanwhile";
    if (static_cast<std::uintmax_t>(status.st_size) > iptstream::maxFileSize)
        return "it is larger than 256 MiB, the most that is copied";
    AtomicFile kept(copy, 0600);
    if (const int error = kept.Error()) return "cannot create the copy: " + ErrorText(error);
    for (off_t at = 0; at < status.st_size;) {
        // Where the next data lies; a file system that cannot tell has data everywhere.
        off_t data = lseek(source.Get(), at, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;
        if (data < 0) data = at;
        off_t hole = lseek(source.Get(), data, SEEK_HOLE);
        if (hole < 0 || hole > status.st_size) hole = status.st_size;
        if (const int error = CopyRange(source.Get(), kept, data, hole)) return "cannot copy it: " + ErrorText(error);
        at = hole;
    }
    if (const int error = kept.Resize(status.st_size)) return "cannot write the copy: " + ErrorText(error);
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
    const std::string kept = kestrin::UnreadableCopyOf(path);
    const std::string trouble = Move(path, identity, kept) ? "" : Copy(path, identity, kept);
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
