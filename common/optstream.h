#pragma once
#include <algorithm>
#include <bit>
#include <concepts>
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

// The kinds of value the encoding knows (common/ptstream.h).
template <class V>
concept EncodedValue = std::same_as<V, bool> || std::same_as<V, std::int32_t> || std::same_as<V, std::string>;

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
    // Puts everything written in the target; true when it now holds all of it.
    bool Commit();
    // Why the stream failed, when a file operation made it fail ("" otherwise).
    const std::string& Problem() const { return problem; }

    // Every field of every object comes through these, so they are inline.
    void WriteBool(bool value) { WriteByte(value ? 1 : 0); }
    void WriteInt32(std::int32_t value) {
        unsigned char b[4];
        unsigned char* at = b;
        Put(at, value);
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
    // The fields of an object one after the other, the same bytes as writing each alone;
    // when they all fit in the buffer's room, with one check for it.
    template <EncodedValue... Values>
    void WriteAll(const Values&... values) {
        const std::size_t size = (std::size_t{0} + ... + EncodedSize(values));
        if (!HasRoomFor(size)) return (Write(values), ...);
        unsigned char* at = reinterpret_cast<unsigned char*>(buffer.data()) + used;
        (Put(at, values), ...);
        used += size;
        bytesWritten += size;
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
    // Each write to the file costs the kernel more than its bytes, so the buffer grows up to
    // flushSize (a state file of a thousand keyboards is about a megabyte) before it is
    // written out; small files keep to the first size.
    static constexpr std::size_t firstBufferSize = 64 * 1024;
    static constexpr std::size_t flushSize = 1024 * 1024;

    void WriteByte(std::uint8_t value) { WriteBytes(&value, 1); }
    // What fits in the buffer's room is copied here; the rest (and a stream that failed or is
    // finished) goes to WriteBytesSlowly.
    void WriteBytes(const void* data, std::size_t count) {
        if (!HasRoomFor(count)) return WriteBytesSlowly(data, count);
        std::memcpy(buffer.data() + used, data, count);
        used += count;
        bytesWritten += count;
    }
    bool HasRoomFor(std::size_t count) const {
        return !failed && !finished && used < room && count < room - used;
    }

    // What WriteAll takes: each kind's encoded size, how it is written alone, and how it is
    // put into room already checked. A string's size is capped at flushSize, so that the
    // sum cannot wrap and one that large never fits.
    static constexpr std::size_t EncodedSize(bool) { return 1; }
    static constexpr std::size_t EncodedSize(std::int32_t) { return 4; }
    static std::size_t EncodedSize(const std::string& value) { return 4 + std::min(value.size(), flushSize); }
    void Write(bool value) { WriteBool(value); }
    void Write(std::int32_t value) { WriteInt32(value); }
    void Write(const std::string& value) { WriteString(value); }
    static void Put(unsigned char*& at, bool value) { *at++ = value ? 1 : 0; }
    static void Put(unsigned char*& at, std::int32_t value) {
        auto bits = static_cast<std::uint32_t>(value);
        // Least significant byte first: on such a machine one store, elsewhere byte by byte.
        if constexpr (std::endian::native != std::endian::little) {
            const unsigned char b[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
            std::memcpy(&bits, b, sizeof bits);
        }
        std::memcpy(at, &bits, sizeof bits);
        at += sizeof bits;
    }
    static void Put(unsigned char*& at, const std::string& value) {
        Put(at, static_cast<std::int32_t>(value.size()));
        std::memcpy(at, value.data(), value.size());
        at += value.size();
    }
    void WriteBytesSlowly(const void* data, std::size_t count);
    void Resize(std::size_t size);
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
    std::size_t room = 0;  // bytes of buffer the inline writes may fill: at most flushSize
    std::uint64_t bytesWritten = 0;
    bool failed = false;
    bool finished = false;
    std::string problem;
    PointerIndex written;  // the objects written by pointer, numbered as the reader numbers them
    std::unordered_set<const Persistent*> writtenInPlace;
};
