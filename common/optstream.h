#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/ptstream.h"

class Persistent;

// Writes a state file (encoding in common/ptstream.h) without ever destroying the previous
// one: the bytes go to a temporary file beside the target, and only Commit puts it in the
// target's place, after every byte was written and synced. Without a successful Commit the
// target stays as it was and the temporary file is removed. I/O failures raise nothing;
// they show in good() and in Commit's result. Objects written must stay alive while the
// stream is open (they are known by address).
class optstream : public ptstream {
public:
    explicit optstream(const std::string& fileName);
    ~optstream() override;
    optstream(const optstream&) = delete;
    optstream& operator=(const optstream&) = delete;

    // False once anything could not be written (or the temporary file not be created).
    bool good() const { return !failed; }
    optstream* AsOutput() override { return this; }
    // Flushes, syncs and closes the temporary file and renames it over the target; true
    // when the target now holds everything written.
    bool Commit();

    void WriteBool(bool value);
    void WriteInt32(std::int32_t value);
    void WriteString(const std::string& value);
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

    std::string target;
    std::string temporary;
    int fd = -1;
    std::string buffer;
    std::uint64_t bytesWritten = 0;
    bool failed = false;
    bool committed = false;
    std::map<const Persistent*, std::int32_t> written;
    std::set<const Persistent*> writtenInPlace;
};
