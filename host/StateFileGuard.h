#pragma once
// The --state file around a run: refused before anything runs when it is no regular file that
// can be read (a FIFO, a directory or a device holds no state a person could keep and restore),
// checked for a save that did not happen, and watched for the copy NAME.unreadable that the
// component keeps of a file it could not restore before it saves over it.
#include <sys/stat.h>

#include <kestrin/SiblingName.h>

#include <optional>
#include <string>

namespace host {

class StateFileGuard {
public:
    explicit StateFileGuard(std::string path) : path(std::move(path)) {}

    // Why the path cannot serve as the state file; nothing when it can (also when it does not
    // exist yet).
    std::optional<std::string> Refusal() const;
    std::string AsidePath() const { return kestrin::UnreadableCopyOf(path); }

    // Call before Initialize, then ask after the save whether the component kept the file aside
    // as unreadable (a new or rewritten NAME.unreadable).
    void BeforeRun();
    bool KeptAside() const;

    // Call before the component saves, then ask whether it did: the file must be there and be
    // new or rewritten.
    void BeforeSave();
    bool Saved() const;

private:
    std::string path;
    std::optional<struct stat> asideBeforeRun;
    std::optional<struct stat> beforeSave;
};

}  // namespace host
