#include "common/iptstream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "common/FileDescriptor.h"
#include "common/Persistent.h"
#include "common/PersistentClassRegistry.h"
#include "common/StateFileError.h"

namespace {

std::string ErrnoText() { return std::error_code(errno, std::generic_category()).message(); }

// Reads the regular file fileName into bytes; the reason when it cannot, else "".
std::string ReadWholeFile(const std::string& fileName, std::vector<unsigned char>& bytes) {
    // Non-blocking, so that a FIFO in the file's place cannot hang the open.
    const FileDescriptor file(open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) return "cannot open: " + ErrnoText();
    struct stat status {};
    if (fstat(file.Get(), &status) != 0) return "cannot examine: " + ErrnoText();
    if (!S_ISREG(status.st_mode)) return "not a regular file";
    if (static_cast<std::uintmax_t>(status.st_size) > iptstream::maxFileSize) return "larger than 256 MiB";
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return "cannot read: " + ErrnoText();
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    bytes.resize(done);
    return "";
}

}  // namespace

iptstream::iptstream(const std::string& fileName) : ptstream(this), fileName(fileName) {
    problem = ReadWholeFile(fileName, bytes);
    if (!problem.empty()) {
        problem = fileName + ": " + problem;
        failed = true;
    }
}

Persistent* iptstream::ReadPointer(Accept isExpected) {
    if (nesting > 0) return ReadObject(isExpected);
    return ReadRoot([&] { return ReadObject(isExpected); });
}

iptstream& iptstream::operator>>(Persistent*& object) {
    object = ReadPointer();
    return *this;
}

iptstream& iptstream::operator>>(Persistent& object) {
    CountBuilt();
    if (nesting > 0) {
        Fill(object, object.Version());
    } else {
        ReadRoot([&]() -> Persistent* {
            Fill(object, object.Version());
            return nullptr;
        });
    }
    return *this;
}

void iptstream::Adopt(Persistent* object, const std::function<bool()>& insert) {
    // A new object was counted when it was read; a null entry only takes its slot here.
    if (object != nullptr) RequireAdoptable(object);
    else CountBuilt();
    if (!insert()) Fail("a container refused an entry (a duplicate)");
    if (object != nullptr) objects[indexOf.at(object)].stage = Stage::held;
}

// One read from the top: what it creates is either held when it ends, or deleted.
Persistent* iptstream::ReadRoot(const std::function<Persistent*()>& read) {
    const std::size_t first = objects.size();
    try {
        Persistent* root = read();
        // Also catches a read error that some ReadAndWrite swallowed.
        RequireGood();
        RequireHeldSince(first, root);
        if (root != nullptr && indexOf.at(root) >= first) objects[indexOf.at(root)].stage = Stage::held;
        return root;
    } catch (...) {
        if (!failed) problem = fileName + ": reading stopped by an error";
        failed = true;
        DeleteUnheldSince(first);
        throw;
    }
}

Persistent* iptstream::ReadObject(Accept isExpected) {
    switch (ReadByte()) {
    case tagNull: return nullptr;
    case tagObject: return ReadNewObject(isExpected);
    case tagBackReference: return ReadBackReference(isExpected);
    default: Fail("unknown object tag");
    }
}

Persistent* iptstream::ReadNewObject(Accept isExpected) {
    std::string className;
    ReadString(className);
    const auto version = static_cast<std::uint32_t>(ReadInt32());
    CountBuilt();
    std::unique_ptr<Persistent> created(PersistentClassRegistry::CreateObject(className));
    if (created == nullptr) Fail("unknown class " + className);
    Persistent& object = *created;
    const std::size_t index = Register(created.release());
    Expect(index, isExpected);
    if (version > object.Version()) Fail(className + " stored in a newer version " + std::to_string(version));
    Fill(object, version);
    objects[index].stage = Stage::read;
    return &object;
}

Persistent* iptstream::ReadBackReference(Accept isExpected) {
    const std::int32_t index = ReadInt32();
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size())
        Fail("reference to object " + std::to_string(index) + " of " + std::to_string(objects.size()) + " read");
    Expect(static_cast<std::size_t>(index), isExpected);
    return objects[static_cast<std::size_t>(index)].object;
}

// Enters a new object in the table; from here on a failed read deletes it.
std::size_t iptstream::Register(Persistent* object) {
    try {
        objects.push_back({object, Stage::reading, nullptr});
    } catch (...) {
        delete object;
        throw;
    }
    indexOf.emplace(object, objects.size() - 1);
    return objects.size() - 1;
}

void iptstream::Fill(Persistent& object, unsigned version) {
    if (nesting >= maxNesting) Fail("objects nested deeper than " + std::to_string(maxNesting));
    const Level level(nesting);
    object.ReadAndWrite(*this, dirRead, version);
}

// An object is checked right after the registry created it by name; a back reference to it
// only when its place asks for another kind than the last check did.
void iptstream::Expect(std::size_t index, Accept isExpected) {
    Entry& entry = objects[index];
    if (isExpected == nullptr || entry.accepted == isExpected) return;
    if (!isExpected(entry.object))
        Fail(std::string("an object of class ") + entry.object->GetRealClassName() + " where it does not belong");
    entry.accepted = isExpected;
}

void iptstream::RequireAdoptable(const Persistent* object) {
    const Stage stage = objects[indexOf.at(object)].stage;
    if (stage == Stage::reading) Fail("an object inside itself");
    if (stage == Stage::held) Fail("an object in two containers");
}

void iptstream::RequireHeldSince(std::size_t first, const Persistent* root) {
    for (std::size_t index = first; index < objects.size(); ++index) {
        const Entry& entry = objects[index];
        if (entry.object != root && entry.stage != Stage::held)
            Fail(std::string("an object of class ") + entry.object->GetRealClassName() + " that nothing holds");
    }
}

// The objects nothing holds are the roots of all that was created since first; deleting
// them frees the rest through their containers.
void iptstream::DeleteUnheldSince(std::size_t first) {
    for (std::size_t index = first; index < objects.size(); ++index) {
        indexOf.erase(objects[index].object);
        if (objects[index].stage != Stage::held) delete objects[index].object;
    }
    objects.resize(first);
}

// An entry costs a byte or a few in the file but far more in memory; the bound keeps what a
// crafted file can make the host build in proportion to the file, and small in all.
void iptstream::CountBuilt() {
    const std::size_t bound = std::min(maxObjects, bytes.size() / bytesPerObject);
    if (++built > bound)
        Fail("more than " + std::to_string(bound) + " objects and entries in a file of " +
             std::to_string(bytes.size()) + " bytes");
}

void iptstream::FailLength(const char* what, std::int32_t length) {
    Fail(std::string(what) + " " + std::to_string(length) + " with " + std::to_string(bytes.size() - position) +
         " bytes left");
}

void iptstream::FailEnding(const char* what) { Fail(std::string("file ends inside ") + what); }

void iptstream::ThrowFailed() const { throw StateFileError(problem); }

void iptstream::Fail(const std::string& what) {
    if (!failed) problem = fileName + ": " + what + " at byte " + std::to_string(position);
    failed = true;
    throw StateFileError(problem);
}
