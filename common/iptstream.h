#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/ptstream.h"

class Persistent;

// Reads a state file (encoding in common/ptstream.h). The whole file is read into memory
// when the stream is opened and the file is never changed. Every read checks what is left
// and raises StateFileError on anything that was not written by optstream; after the first
// error the stream is not good() and every further read raises it again.
//
// Ownership, so that whatever a file holds is freed exactly once: a new object read at the
// top (not from inside a ReadAndWrite) belongs to the caller (a back-reference there gives
// the object read before, which stays where it is), an object read into a
// container belongs to it (Adopt), and a single pointer refers to an object held elsewhere
// in the same top-level read. A file that breaks this (an object in two containers, in
// itself, or held by none) is a read error. When a top-level read fails, every object it
// created that nothing holds is deleted before the error goes on; what was already put into
// a container is freed by the container's owner.
class iptstream : public ptstream {
public:
    // Files larger than this are refused rather than read into memory.
    static constexpr std::size_t maxFileSize = std::size_t{256} << 20;
    // What one read may build: objects and container entries (a null entry costs a single
    // byte but still takes a slot) together, at most one per bytesPerObject bytes of the file
    // and never more than maxObjects, which is far beyond any component's state. Every object
    // and entry a save writes takes at least one byte, so whatever a save wrote reads back.
    static constexpr std::size_t bytesPerObject = 1;
    static constexpr std::size_t maxObjects = std::size_t{1} << 16;

    using Accept = bool (*)(const Persistent*);

    // A missing or unreadable file gives a stream that is not good().
    explicit iptstream(const std::string& fileName);
    iptstream(const iptstream&) = delete;
    iptstream& operator=(const iptstream&) = delete;

    bool good() const { return !failed; }

    // Every field passes here, so these are inline and their failures are not.
    bool ReadBool() { return ReadByte() != 0; }
    std::int32_t ReadInt32() {
        const unsigned char* b = Take(4, "a number");
        const std::uint32_t value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
                                    std::uint32_t{b[3]} << 24;
        return static_cast<std::int32_t>(value);
    }
    void ReadString(std::string& value) {
        const std::size_t length = ReadLength("string length");
        value.assign(reinterpret_cast<const char*>(Take(length, "a string")), length);
    }
    // An element count: not negative and not more than the bytes left.
    std::size_t ReadCount() { return ReadLength("element count"); }

    // The pointer form; an object not accepted by isExpected (when given) is a read error.
    Persistent* ReadPointer(Accept isExpected = nullptr);
    iptstream& operator>>(Persistent*& object);
    // The in-place form: fills object through its ReadAndWrite.
    iptstream& operator>>(Persistent& object);

    // Hands object (null allowed) to a container being read: insert puts it there and
    // returns false if the container refuses it (a read error). Only an object read
    // completely and held by no other container may be adopted.
    void Adopt(Persistent* object, const std::function<bool()>& insert);

private:
    enum class Stage { reading, read, held };
    struct Entry {
        Persistent* object;
        Stage stage;
        Accept accepted;  // the last check it passed
    };

    Persistent* ReadRoot(const std::function<Persistent*()>& read);
    Persistent* ReadObject(Accept isExpected);
    Persistent* ReadNewObject(Accept isExpected);
    Persistent* ReadBackReference(Accept isExpected);
    std::size_t Register(Persistent* object);
    void Fill(Persistent& object, unsigned version);
    void Expect(std::size_t index, Accept isExpected);
    void RequireAdoptable(const Persistent* object);
    void RequireHeldSince(std::size_t first, const Persistent* root);
    void DeleteUnheldSince(std::size_t first);
    std::uint8_t ReadByte() { return *Take(1, "a tag or flag"); }
    std::size_t ReadLength(const char* what) {
        const std::int32_t length = ReadInt32();
        if (length < 0 || static_cast<std::size_t>(length) > bytes.size() - position) FailLength(what, length);
        return static_cast<std::size_t>(length);
    }
    const unsigned char* Take(std::size_t count, const char* what) {
        RequireGood();
        if (count > bytes.size() - position) FailEnding(what);
        const unsigned char* start = bytes.data() + position;
        position += count;
        return start;
    }
    void CountBuilt();
    void RequireGood() const {
        if (failed) ThrowFailed();
    }
    [[noreturn]] void FailEnding(const char* what);
    [[noreturn]] void FailLength(const char* what, std::int32_t length);
    [[noreturn]] void ThrowFailed() const;
    [[noreturn]] void Fail(const std::string& what);

    std::string fileName;
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    bool failed = false;
    std::string problem;
    std::size_t built = 0;
    std::vector<Entry> objects;
    std::unordered_map<const Persistent*, std::size_t> indexOf;
};
