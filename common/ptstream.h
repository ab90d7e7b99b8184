#pragma once
// The state file's encoding, the same on every architecture:
//   bool        one byte, 1 or 0 (any non-zero byte reads as true)
//   int32       four bytes, least significant first
//   string      int32 length, then that many bytes
//   count       int32, the number of elements that follow
//   pointer     one tag byte: 0 null;
//                 1 new object: class name (string), version (int32), then its fields;
//                 2 back-reference: int32 index of an object read before in this stream,
//                   numbered from 0 in the order their tag 1 appeared
//   in place    the object's fields only (no class, no version; not numbered, so a
//               pointer to an object written in place is refused: the save fails)
// An element of a counted container takes at least one byte, so a count never exceeds the
// bytes left in a valid file.

#include <cstdint>

// What iptstream and optstream share; ReadAndWrite receives one of them as a ptstream.
class iptstream;
class optstream;

class ptstream {
public:
    virtual ~ptstream();

    // The stream as the reading or the writing kind, or null. Every object asks this, so it
    // is a pointer each kind sets, neither a dynamic_cast (which compares type names across
    // the libraries and dominated reading a state file) nor a virtual call.
    iptstream* AsInput() const { return input; }
    optstream* AsOutput() const { return output; }

    // Objects may hold objects this many levels deep; deeper is refused both ways, so
    // that a hostile file cannot exhaust the stack. The component needs four.
    static constexpr unsigned maxNesting = 64;

protected:
    explicit ptstream(iptstream* self) : input(self) {}
    explicit ptstream(optstream* self) : output(self) {}
    ptstream(const ptstream&) = delete;
    ptstream& operator=(const ptstream&) = delete;

    enum Tag : std::uint8_t { tagNull = 0, tagObject = 1, tagBackReference = 2 };

    // One more level of objects inside objects, for as long as it lives.
    class Level {
    public:
        explicit Level(unsigned& nesting) : nesting(nesting) { ++nesting; }
        ~Level() { --nesting; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        unsigned& nesting;
    };

    unsigned nesting = 0;

private:
    iptstream* const input = nullptr;
    optstream* const output = nullptr;
};
