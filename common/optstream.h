#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/AtomicFile.h"
#include "common/PointerIndex.h"
#include "common/SaveTarget.h"
#include "common/ptstream.h"

class Persistent;

// Writes a state file (encoding in common/ptstream.h) without ever destroying the previous
// one where that can be helped. What the name stands for decides how (common/SaveTarget.h):
// - a regular file or none: the bytes go to a temporary file beside it (common/AtomicFile.h),
//   and only Commit puts that in its place, after every byte was written and synced; without a
//   successful Commit the target stays as it was and the temporary file is removed;
// - a regular file that cannot be replaced (its directory is not writable, or it is a mount
//   point) is written into at Commit, and a debug line says so;
// - a device or FIFO is written into at Commit, never replaced, and never waited on;
// - a symbolic link is followed: the file it names is replaced, in that file's directory.
// I/O failures raise nothing; they show in good(), Commit's result and Problem(). Objects
// written must stay alive while the stream is open (they are known by address).
class optstream : public ptstream {
public:
    explicit optstream(const std::string& fileName);
    ~optstream() override;
    optstream(const optstream&) = delete;
    optstream& operator=(const optstream&) = delete;

    // False once anything could not be written (or the file not be reached at all).
    bool good() const { return !failed; }
    optstream* AsOutput() override { return this; }
    // Puts everything written in the target; true when it now holds all of it.
    bool Commit();
    // Why the stream failed, when a file operation made it fail ("" otherwise).
    const std::string& Problem() const { return problem; }

    // Every field of every object comes through these, so they are inline.
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteInt32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        const unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
        WriteBytes(b, sizeof b);
    }
    void WriteString(std::string_view value) {
        WriteCount(value.size());
        WriteBytes(value.data(), value.size());
    }
    void WriteCount(std::size_t count) {
        if (count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) failed = true;
        WriteInt32(static_cast<std::int32_t>(count));
    }

    // The pointer form: an object already written to this stream is written as a
    // back-reference to it. A pointer to an object written in place fails the stream, as
    // reading could not restore it.
    optstream& operator<<(const Persistent* object);
    // The in-place form: writes the object's fields through its ReadAndWrite.
    optstream& operator<<(const Persistent& object);

    // Bytes handed to the stream so far, written or not.
    std::uint64_t BytesWritten() const { return bytesWritten; }

private:
    static constexpr std::size_t flushSize = 64 * 1024;

    void WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }
    // What fits before the buffer is due to be written out is copied here; the rest (and a
    // stream that failed or is finished) goes to WriteBytesSlowly.
    void WriteBytes(const void* data, std::size_t count) {
        if (failed || finished || used >= flushSize || count >= flushSize - used)
            return WriteBytesSlowly(data, count);
        std::memcpy(buffer.data() + used, data, count);
        used += count;
        bytesWritten += count;
    }
    void WriteBytesSlowly(const void* data, std::size_t count);
    void Fill(const Persistent& object);
    void Flush();
    void Replace();
    void WriteInPlace(std::string_view bytes, const std::string& reason);
    void Fail(const std::string& why);

    SaveTarget target;
    std::unique_ptr<AtomicFile> replacement;
    // The bytes are kept until Commit writes them into the target itself; why, for the debug line.
    bool deferred = false;
    std::string deferredBecause;
    std::string buffer;
    std::size_t used = 0;  // bytes of buffer that hold what was written
    std::uint64_t bytesWritten = 0;
    bool failed = false;
    bool finished = false;
    std::string problem;
    PointerIndex written;  // the objects written by pointer, numbered as the reader numbers them
    std::unordered_set<const Persistent*> writtenInPlace;
};
