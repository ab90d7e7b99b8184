#pragma once

class ptstream;

// Which way ReadAndWrite moves an object's fields: dirRead (0) fills the object from an
// iptstream, any other value writes it to an optstream.
enum direction { dirRead = 0, dirWrite = 1 };

// An object that can be kept in the state file. Each concrete class registers itself
// (ClassRegistrar) under the name GetRealClassName returns, so that reading can create it.
class Persistent {
public:
    virtual ~Persistent();
    // The layout of the fields this build writes; reading passes the one stored in the file.
    virtual unsigned Version() const;
    // Lists the fields in order; the same code reads and writes (see common/Persist.h).
    virtual void ReadAndWrite(ptstream& s, direction d, unsigned version) = 0;
    virtual void CopyFromPointer(const Persistent* other) = 0;
    virtual const char* GetRealClassName() const = 0;
    virtual Persistent* CreateCopy() const = 0;

protected:
    Persistent() = default;
    Persistent(const Persistent&) = default;
    Persistent& operator=(const Persistent&) = default;
};
