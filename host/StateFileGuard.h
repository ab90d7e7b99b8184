#pragma once
// The --state file around a run: refused before anything runs when it is no regular file that
// can be read (a FIFO would block the component's open, a directory or device is no state),
// checked for a save that did not happen, and kept aside as NAME.unreadable when the component
// cannot restore it, so that it is never replaced by a fresh state unseen.
#include <sys/stat.h>

#include <optional>
#include <string>

namespace host {

class StateFileGuard {
public:
    explicit StateFileGuard(std::string path) : path(std::move(path)) {}

    // Why the path cannot serve as the state file; nothing when it can (also when it does not
    // exist yet).
    std::optional<std::string> Refusal() const;
    bool Exists() const;
    // The contents, as the component's save wrote them; nothing when the file cannot be read.
    std::optional<std::string> Contents() const;
    // Moves the file aside to NAME.unreadable; false when that fails.
    bool KeepAside() const;
    std::string AsidePath() const { return path + ".unreadable"; }

    // Call before the component saves, then ask whether it did: the file must be there and be
    // a new one (the component writes a new file and renames it into place).
    void BeforeSave();
    bool Saved() const;

private:
    std::string path;
    std::optional<struct stat> beforeSave;
};

}  // namespace host
