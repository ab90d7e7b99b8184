#include "common/optstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>

#include "common/Persistent.h"

namespace {

constexpr std::size_t flushSize = 64 * 1024;

bool FitsInt32(std::size_t value) { return value <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()); }

// The replacement keeps the permissions of the file it replaces; a new file is rw-r--r--.
mode_t ModeFor(const std::string& target) {
    struct stat status {};
    return stat(target.c_str(), &status) == 0 ? status.st_mode & 07777 : 0644;
}

// Makes the rename itself durable; the new file is in place already, so a failure here
// changes nothing about the result.
void SyncDirectoryOf(const std::string& target) {
    std::string directory = std::filesystem::path(target).parent_path().string();
    if (directory.empty()) directory = ".";
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

optstream::optstream(const std::string& fileName) : target(fileName) {
    std::string pattern = fileName + ".XXXXXX";
    fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        failed = true;
        return;
    }
    temporary = pattern;
    if (fchmod(fd, ModeFor(target)) != 0) failed = true;
}

optstream::~optstream() {
    if (fd < 0) return;
    close(fd);
    unlink(temporary.c_str());
}

bool optstream::Commit() {
    if (fd < 0) return committed && !failed;
    Flush();
    if (!failed && fsync(fd) != 0) failed = true;
    if (close(fd) != 0) failed = true;
    fd = -1;
    if (!failed && std::rename(temporary.c_str(), target.c_str()) != 0) failed = true;
    if (failed) {
        unlink(temporary.c_str());
        return false;
    }
    committed = true;
    SyncDirectoryOf(target);
    return true;
}

void optstream::WriteBool(bool value) { WriteByte(value ? 1 : 0); }

void optstream::WriteInt32(std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    WriteBytes(b, sizeof b);
}

void optstream::WriteString(const std::string& value) {
    WriteCount(value.size());
    WriteBytes(value.data(), value.size());
}

void optstream::WriteCount(std::size_t count) {
    if (!FitsInt32(count)) failed = true;
    WriteInt32(static_cast<std::int32_t>(count));
}

optstream& optstream::operator<<(const Persistent* object) {
    if (object == nullptr) {
        WriteByte(tagNull);
        return *this;
    }
    if (writtenInPlace.contains(object)) {
        failed = true;
        return *this;
    }
    const auto [entry, added] = written.try_emplace(object, static_cast<std::int32_t>(written.size()));
    if (!added) {
        WriteByte(tagBackReference);
        WriteInt32(entry->second);
        return *this;
    }
    WriteByte(tagObject);
    WriteString(object->GetRealClassName());
    WriteInt32(static_cast<std::int32_t>(object->Version()));
    Fill(*object);
    return *this;
}

optstream& optstream::operator<<(const Persistent& object) {
    writtenInPlace.insert(&object);
    Fill(object);
    return *this;
}

void optstream::Fill(const Persistent& object) {
    // The reader would refuse it.
    if (nesting >= maxNesting) {
        failed = true;
        return;
    }
    const Level level(nesting);
    try {
        // ReadAndWrite serves both directions; writing leaves the object as it is.
        const_cast<Persistent&>(object).ReadAndWrite(*this, dirWrite, object.Version());
    } catch (...) {
        failed = true;
        throw;
    }
}

void optstream::WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }

void optstream::WriteBytes(const void* data, std::size_t count) {
    bytesWritten += count;
    if (fd < 0) failed = true;
    if (failed) return;
    buffer.append(static_cast<const char*>(data), count);
    if (buffer.size() >= flushSize) Flush();
}

void optstream::Flush() {
    std::size_t done = 0;
    while (!failed && done < buffer.size()) {
        const ssize_t count = write(fd, buffer.data() + done, buffer.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) failed = true;
        else done += static_cast<std::size_t>(count);
    }
    buffer.clear();
}
