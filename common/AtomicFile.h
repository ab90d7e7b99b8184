#pragma once
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "common/FileDescriptor.h"

// A new file that takes the place of a target in one step: written under a temporary name
// beside the target, synced, then renamed over it, so that the target always holds either its
// old or its new contents. The temporary name is the target's name + ".tmp-PID-XXXXXX" (PID of
// the writing process, six random letters or digits; a name too long for that is shortened to
// its start and a digest, and the file then names its target in an extended attribute), and
// the writer holds a lock on the file while it has it. A process killed on the way leaves its
// temporary file behind; the first AtomicFile for the same target in a process removes it once
// it is sure the writer is gone: its process no longer exists here and nobody holds the lock (a
// writer in another PID namespace, or whose PID was reused, keeps its file).
class AtomicFile {
public:
    // Removes what dead writers left for target, then creates the temporary file with mode.
    AtomicFile(std::string target, mode_t mode);
    // Without a successful Commit the temporary file is removed and the target is untouched.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // 0 when the temporary file is open, else the error number of its creation.
    int Error() const { return error; }
    // Appends to the temporary file: 0, or the error number.
    int Write(const void* data, std::size_t size) const { return file.WriteAll(data, size); }
    // Writes at offset of the temporary file; what is never written stays a hole: 0, or the
    // error number.
    int WriteAt(off_t offset, const void* data, std::size_t size) const;
    // Makes the temporary file size bytes long, a hole where nothing was written: 0, or the
    // error number.
    int Resize(off_t size) const;
    // Everything written so far.
    int ReadBack(std::string& bytes) const { return file.ReadAll(bytes); }
    // Syncs the temporary file and renames it over the target, then syncs the directory: 0,
    // or the error number of the step that failed (the temporary file stays until destruction).
    int Commit();

private:
    std::string target;
    std::string temporary;
    FileDescriptor file;
    int error = 0;
    bool committed = false;
};
