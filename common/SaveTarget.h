#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

// What a file name stands for when new contents are saved under it, found without opening
// anything that could block. A symbolic link is followed as opening the name would follow it
// (by the kernel, so that its rules for links in sticky directories hold): the file it names
// is the target, and the link stays.
class SaveTarget {
public:
    enum class Way {
        replace,  // a regular file or nothing: a new file is to take its place (Path, Mode)
        inPlace,  // a device or FIFO (or a link the kernel follows but that cannot be resolved
                  // to a path): it is written into, never replaced
        none,     // nothing can be saved there (Problem says why)
    };

    explicit SaveTarget(const std::string& name);

    Way GetWay() const { return way; }
    // The file to replace or write into.
    const std::string& Path() const { return path; }
    // For a replacement: the read and write bits of the file it replaces (never set-ID,
    // sticky or execute bits), or rw------- for a new file.
    mode_t Mode() const { return mode; }
    // A regular file is there (so that, when it cannot be replaced, it can be written into).
    bool Exists() const { return exists; }
    const std::string& Problem() const { return problem; }

    // Writes bytes into the file itself, opened without waiting: a regular file gets its space
    // first, then the bytes from its start, then is cut to length and synced; a FIFO without a
    // reader takes nothing. "" when every byte was written, else why not.
    std::string WriteInPlace(std::string_view bytes) const;

private:
    void Classify(const std::string& file, const struct stat& status);
    void FollowLink(const std::string& name);
    void Refuse(const std::string& why);

    Way way = Way::replace;
    std::string path;
    mode_t mode = 0600;
    mode_t type = 0;
    bool exists = false;
    bool throughLink = false;
    std::string problem;
};
