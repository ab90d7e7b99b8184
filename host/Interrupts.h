#pragma once
// SIGINT, SIGTERM and SIGHUP while the host runs. The first one is noted (the handler only
// writes to a pipe) and handed to a watcher thread, which calls the function given to Watch;
// the pipe's read end stays readable from then on, so that whatever waits for the person can
// wait for it as well. A second signal ends the process at once, with status 128 + signal.
// The host may end the run the same way for a reason of its own (Stop: its output is gone).
#include <atomic>
#include <functional>
#include <thread>

namespace host {

class Interrupts {
public:
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // Readable once an interrupt came, or Stop was called.
    int Fd() const;
    bool Happened() const;
    // Makes Fd readable, as an interrupt does, without calling the watcher's function; a
    // signal after it still counts as the first. Safe on any thread.
    void Stop();
    // onFirst runs on the watcher thread after the first interrupt, until Unwatch.
    void Watch(std::function<void()> onFirst);
    void Unwatch();

private:
    static void Handle(int signal);
    void Wait();

    std::function<void()> onFirst;
    std::thread watcher;
    int stop[2] = {-1, -1};
};

}  // namespace host
