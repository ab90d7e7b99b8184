#pragma once
// fsync is replaced in the benchmark executable, and so for the common library it links: while
// a SyncSwitch made with sync false exists, fsync returns success at once without syncing, so
// that the state file's save can be timed without the durability it pays for as well as with it.

class SyncSwitch {
public:
    explicit SyncSwitch(bool sync);
    ~SyncSwitch();
    SyncSwitch(const SyncSwitch&) = delete;
    SyncSwitch& operator=(const SyncSwitch&) = delete;

private:
    bool previous;
};
