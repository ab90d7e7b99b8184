#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/AtomicFile.h"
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

    void WriteBool(bool value);
    void WriteInt32(std::int32_t value);
    void WriteString(std::string_view value);
    void WriteCount(std::size_t count);

    // The pointer form: an object already written to this stream is written as a
    // back-reference to it. A pointer to an object written in place fails the stream, as
    // reading could not restore it.
    optstream& operator<<(const Persistent* object);
    // The in-place form: writes the object's fields through its ReadAndWrite.
    optstream& operator<<(const Persistent& object);

    // Bytes handed to the stream so far, written or not.
    std::uint64_t BytesWritten() const { return bytesWritten; }

private:
    void WriteByte(std::uint8_t value);
    void WriteBytes(const void* data, std::size_t count);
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
    std::unordered_map<const Persistent*, std::int32_t> written;
    std::unordered_set<const Persistent*> writtenInPlace;
};
