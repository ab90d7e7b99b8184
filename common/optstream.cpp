/*
 * Collects the encoded bytes of an object graph in a buffer and delivers them to the target by one
 * of two routes the constructor picks. With a replacement file, full buffers are flushed into it
 * and Commit swaps it in; when deferred, everything stays in memory until Commit writes it into
 * the target. Failure is sticky: once failed is set, later writes add nothing and Commit leaves
 * the target alone.
 */
#include "common/optstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/DebugOutput.h"
#include "common/Persistent.h"

namespace {

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

optstream::optstream(const std::string& fileName) : ptstream(this), target(fileName) {
    Resize(firstBufferSize);
    switch (target.GetWay()) {
    case SaveTarget::Way::none: Fail(target.Problem()); return;
    case SaveTarget::Way::inPlace: deferred = true; return;
    case SaveTarget::Way::replace: break;
    }
    replacement = std::make_unique<AtomicFile>(target.Path(), target.Mode());
    const int error = replacement->Error();
    if (error == 0) return;
    replacement.reset();
    const bool directoryRefuses = error == EACCES || error == EPERM || error == EROFS;
    if (target.Exists() && directoryRefuses) {
        deferred = true;
        deferredBecause = "no file can be made beside it: " + ErrorText(error);
        return;
    }
    Fail("no temporary file can be made beside it: " + ErrorText(error));
}

optstream::~optstream() = default;

bool optstream::Commit() {
    // A second call skips the work and returns the first result, unless a write in between has set
    // failed.
    if (!finished && !failed) {
        if (deferred) WriteInPlace(std::string_view(buffer.data(), used), deferredBecause);
        else Replace();
    }
    finished = true;
    replacement.reset();
    Resize(0);
    used = 0;
    return !failed;
}

void optstream::Replace() {
    // The tail still in the buffer must reach the replacement before it takes the target's name.
    Flush();
    if (failed) return;
    const int error = replacement->Commit();
    if (error == 0) return;
    if (!target.Exists() || (error != EBUSY && error != EXDEV)) return Fail("cannot replace it: " + ErrorText(error));
    // A file mounted over the name: it can only be written into.
    std::string bytes;
    if (const int unread = replacement->ReadBack(bytes)) return Fail("cannot read back what was written: " + ErrorText(unread));
    WriteInPlace(bytes, "it cannot be replaced: " + ErrorText(error));
}

void optstream::WriteInPlace(std::string_view bytes, const std::string& reason) {
    const std::string trouble = target.WriteInPlace(bytes);
    if (!trouble.empty()) return Fail(trouble);
    if (!reason.empty()) dbgprintf("%s written in place and synced (%s)\n", target.Path().c_str(), reason.c_str());
}

void optstream::Fail(const std::string& why) {
    // The first reason is kept. Failures that set failed directly, such as too deep nesting, leave
    // problem empty.
    if (!failed) problem = why;
    failed = true;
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
    // Numbered before its fields are written, as the reader registers an object before filling it,
    // so a pointer back to it from inside becomes a back-reference.
    const auto [number, added] = written.Insert(object);
    if (!added) {
        WriteByte(tagBackReference);
        WriteInt32(number);
        return *this;
    }
    WriteByte(tagObject);
    WriteString(object->GetRealClassName());
    WriteInt32(static_cast<std::int32_t>(object->Version()));
    Fill(*object);
    return *this;
}

optstream& optstream::operator<<(const Persistent& object) {
    // Recorded before Fill, so that a pointer to the object among its own fields is refused too.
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
        // The object may be half written, so Commit must not deliver these bytes.
        failed = true;
        throw;
    }
}

void optstream::WriteBytesSlowly(const void* data, std::size_t count) {
    bytesWritten += count;
    if (finished) failed = true;
    if (failed) return;
    // What would take the buffer beyond flushSize goes out first (a stream that keeps
    // everything until Commit only grows; so does the buffer for a single larger piece).
    if (!deferred && (used > flushSize || count > flushSize - used)) Flush();
    if (failed) return;
    // Doubling keeps regrowth rare; used + count wins when one piece needs more than that.
    if (count > buffer.size() - used) Resize(std::max(buffer.size() * 2, used + count));
    std::memcpy(buffer.data() + used, data, count);
    used += count;
}

void optstream::Resize(std::size_t size) {
    buffer.resize(size);
    // Resize(0) leaves no room, which sends writes after Commit to WriteBytesSlowly, where they
    // fail.
    room = std::min(size, flushSize);
}

void optstream::Flush() {
    if (!failed && used > 0) {
        if (const int error = replacement->Write(buffer.data(), used)) Fail("cannot write it: " + ErrorText(error));
    }
    used = 0;
}
